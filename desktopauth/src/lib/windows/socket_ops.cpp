// The listener's sockets on Windows (Winsock). Binding and accepting read the same as on POSIX
// systems, and are in lib/loopback_socket.cpp.
#include "lib/socket_ops.hpp"
#include "lib/windows/socket_api.hpp"

#include <algorithm>
#include <array>
#include <climits>

namespace desktopauth {

// Handles cross between NativeSocket and SOCKET by plain conversion, so size and invalid value
// must agree: a failed WSASocketW or accept then comes back as invalid_socket without a check of
// its own.
static_assert(sizeof(NativeSocket) == sizeof(SOCKET));
static_assert(static_cast<NativeSocket>(INVALID_SOCKET) == invalid_socket);

void close_socket(NativeSocket socket) {
  ::closesocket(socket);
}

SocketLibrary::SocketLibrary() {
  WSADATA data{};
  started_ = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

// Clearing started_ makes a second call do nothing, such as the destructor's after an explicit
// release, so one successful start is matched by one cleanup.
void SocketLibrary::release() {
  if (started_) ::WSACleanup();
  started_ = false;
}

NativeSocket open_stream_socket() {
  // Windows sockets are not inherited unless made so; the flag says so explicitly.
  return ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                      WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
}

NativeSocket accept_connection(NativeSocket listening, sockaddr_storage& peer) {
  // accept reads this as the room available, so it must hold the full storage size before the
  // call.
  SocketLength length = sizeof peer;
  return ::accept(listening, reinterpret_cast<sockaddr*>(&peer), &length);
}

bool set_blocking(NativeSocket socket, bool blocking) {
  // FIONBIO takes 1 for non-blocking, the reverse of the parameter.
  u_long non_blocking = blocking ? 0 : 1;
  return ::ioctlsocket(socket, FIONBIO, &non_blocking) == 0;
}

bool set_receive_timeout(NativeSocket socket, std::chrono::milliseconds timeout) {
  // Negative durations are raised to 1 ms like zero, and the cap below keeps long ones from
  // wrapping in the cast: 4294967296 ms would become 0.
  timeout = std::max(timeout, std::chrono::milliseconds{1});
  // Windows takes the time-out as a DWORD of milliseconds.
  const DWORD value = static_cast<DWORD>(std::min<long long>(timeout.count(), MAXDWORD - 1));
  return ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&value),
                      sizeof value) == 0;
}

int poll_sockets(PollEntry* entries, std::size_t count, std::chrono::milliseconds timeout) {
  std::array<WSAPOLLFD, max_polled_sockets> polled{};
  // A larger count would overrun the fixed array, so it fails as a system call does, leaving an
  // error for last_socket_error.
  if (count > polled.size()) {
    ::WSASetLastError(WSAEINVAL);
    return -1;
  }
  for (std::size_t i = 0; i < count; ++i)
    polled[i] = {static_cast<SOCKET>(entries[i].socket), POLLIN, 0};
  const int ready =
      ::WSAPoll(polled.data(), static_cast<ULONG>(count), static_cast<INT>(timeout.count()));
  // A hang-up or error counts as readable, so that the next receive reports it. After a time-out
  // or failure the flags are all set to false, which clears those of an earlier wait.
  for (std::size_t i = 0; i < count; ++i)
    entries[i].readable = ready > 0 && (polled[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
  return ready;
}

long receive_some(NativeSocket socket, char* buffer, std::size_t size) {
  return ::recv(socket, buffer, static_cast<int>(std::min<std::size_t>(size, INT_MAX)), 0);
}

// As with recv, the length is an int, so a larger size is capped; the caller has to go on from the
// count returned.
long send_some(NativeSocket socket, const char* data, std::size_t size) {
  return ::send(socket, data, static_cast<int>(std::min<std::size_t>(size, INT_MAX)), 0);
}

void shutdown_sending(NativeSocket socket) {
  ::shutdown(socket, SD_SEND);
}

int last_socket_error() {
  return ::WSAGetLastError();
}
bool is_interrupted(int error) {
  return error == WSAEINTR;
}
bool is_would_block(int error) {
  return error == WSAEWOULDBLOCK;
}
bool is_shut_down(int error) {
  return error == WSAESHUTDOWN;
}

bool is_connection_error_to_skip(int error) {
  // A client that reset or gave up before its connection was taken.
  return error == WSAEINTR || error == WSAECONNRESET || error == WSAECONNABORTED;
}

SocketLibrary::~SocketLibrary() {
  release();
}

}  // namespace desktopauth
