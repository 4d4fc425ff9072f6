#include "lib/socket_ops.hpp"

#include <algorithm>
#include <climits>
#include <type_traits>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace desktopauth {

#ifdef _WIN32

static_assert(std::is_same_v<NativeSocket, SOCKET>);
static_assert(invalid_socket == INVALID_SOCKET);

void close_socket(NativeSocket socket) {
  ::closesocket(socket);
}

SocketLibrary::SocketLibrary() {
  WSADATA data{};
  started_ = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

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
  int length = sizeof peer;
  return ::accept(listening, reinterpret_cast<sockaddr*>(&peer), &length);
}

bool set_blocking(NativeSocket socket, bool blocking) {
  u_long non_blocking = blocking ? 0 : 1;
  return ::ioctlsocket(socket, FIONBIO, &non_blocking) == 0;
}

bool set_receive_timeout(NativeSocket socket, std::chrono::milliseconds timeout) {
  timeout = std::max(timeout, std::chrono::milliseconds{1});
  // Windows takes the time-out as a DWORD of milliseconds.
  const DWORD value = static_cast<DWORD>(std::min<long long>(timeout.count(), MAXDWORD - 1));
  return ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&value),
                      sizeof value) == 0;
}

int poll_sockets(PollEntry* entries, std::size_t count, std::chrono::milliseconds timeout) {
  return ::WSAPoll(entries, static_cast<ULONG>(count), static_cast<INT>(timeout.count()));
}

long receive_some(NativeSocket socket, char* buffer, std::size_t size) {
  return ::recv(socket, buffer, static_cast<int>(std::min<std::size_t>(size, INT_MAX)), 0);
}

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

#else

void close_socket(NativeSocket socket) {
  ::close(socket);
}

SocketLibrary::SocketLibrary() : started_(true) {}

void SocketLibrary::release() {
  started_ = false;
}

// open_stream_socket and accept_connection differ between POSIX systems: Linux's form is in
// linux/socket_creation.cpp, the others' in posix/socket_creation.cpp.

bool set_blocking(NativeSocket socket, bool blocking) {
  const int flags = ::fcntl(socket, F_GETFL);
  if (flags < 0) return false;
  const int wanted = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
  return ::fcntl(socket, F_SETFL, wanted) == 0;
}

bool set_receive_timeout(NativeSocket socket, std::chrono::milliseconds timeout) {
  timeout = std::max(timeout, std::chrono::milliseconds{1});
  timeval value{};
  value.tv_sec = static_cast<time_t>(timeout.count() / 1000);
  value.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
  return ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &value, sizeof value) == 0;
}

int poll_sockets(PollEntry* entries, std::size_t count, std::chrono::milliseconds timeout) {
  return ::poll(entries, static_cast<nfds_t>(count), static_cast<int>(timeout.count()));
}

long receive_some(NativeSocket socket, char* buffer, std::size_t size) {
  return ::recv(socket, buffer, size, 0);
}

long send_some(NativeSocket socket, const char* data, std::size_t size) {
  // MSG_NOSIGNAL: a browser that has already gone away must not end the program with SIGPIPE.
  // A system without the flag sets SO_NOSIGPIPE on each accepted socket instead.
#ifdef MSG_NOSIGNAL
  return ::send(socket, data, size, MSG_NOSIGNAL);
#else
  return ::send(socket, data, size, 0);
#endif
}

void shutdown_sending(NativeSocket socket) {
  ::shutdown(socket, SHUT_WR);
}

int last_socket_error() {
  return errno;
}
bool is_interrupted(int error) {
  return error == EINTR;
}
bool is_would_block(int error) {
  return error == EAGAIN || error == EWOULDBLOCK;
}
bool is_shut_down(int error) {
  return error == ESHUTDOWN;
}

// A signal, a client that gave up before it was taken, or a network error already pending on the
// new connection (which Linux reports through accept). Like a connection that breaks while being
// read, they end only that connection, not the sign-in.
bool is_connection_error_to_skip(int error) {
  switch (error) {
    case EINTR:
    case ECONNABORTED:
    case EPROTO:
    case ENETDOWN:
    case ENOPROTOOPT:
    case EHOSTDOWN:
#ifdef ENONET  // Linux's "machine is not on the network"; macOS has no such error.
    case ENONET:
#endif
    case EHOSTUNREACH:
    case EOPNOTSUPP:
    case ENETUNREACH:
      return true;
    default:
      return false;
  }
}

#endif

SocketLibrary::~SocketLibrary() {
  release();
}

}  // namespace desktopauth
