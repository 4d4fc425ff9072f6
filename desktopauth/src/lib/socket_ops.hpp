#pragma once

// What the listener asks of the system's sockets, so that it reads the same on every system. Each
// system gives its own form: posix/socket_ops.cpp (with linux/ or macos/socket_system_calls.cpp for
// the two calls that make a socket) and windows/socket_ops.cpp.

#include "lib/descriptor.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace desktopauth {

// A new IPv4 stream socket that programs started later do not inherit: the browser this program
// starts must not keep the callback port open after the sign-in has ended.
NativeSocket open_stream_socket();

// Binds the socket to 127.0.0.1 on a port the system picks, and listens on it: the port, or
// nothing when any step failed.
std::optional<std::uint16_t> listen_on_loopback(NativeSocket socket);

// Takes one pending connection; invalid_socket when there is none or accepting failed (ask
// last_socket_error which). `from_ip` says whether the peer came over IPv4 or IPv6: a connection
// of any other kind is none the listener should have.
NativeSocket take_connection(NativeSocket listening, bool& from_ip);

bool set_blocking(NativeSocket socket, bool blocking);
// A zero time-out would mean "wait for ever"; one millisecond is the shortest real one.
bool set_receive_timeout(NativeSocket socket, std::chrono::milliseconds timeout);

// One socket to wait for, and after the wait whether it can be read from: bytes, the end of the
// stream or an error are waiting there.
struct PollEntry {
  NativeSocket socket = invalid_socket;
  bool readable = false;
};
// The most sockets one wait takes: a connection and the listener behind it.
inline constexpr std::size_t max_polled_sockets = 2;

// Waits until one of the sockets (at most max_polled_sockets) is ready or the time-out passes: the
// count of ready ones, 0 on time-out, negative on failure.
int poll_sockets(PollEntry* entries, std::size_t count, std::chrono::milliseconds timeout);

// Bytes received, 0 at the end of the stream, negative on failure.
long receive_some(NativeSocket socket, char* buffer, std::size_t size);
// Bytes sent, negative on failure. A peer that has gone away never raises SIGPIPE.
long send_some(NativeSocket socket, const char* data, std::size_t size);
void shutdown_sending(NativeSocket socket);

// The error of the last failed socket call, to be asked right after it.
int last_socket_error();
bool is_interrupted(int error);
bool is_would_block(int error);
// The peer's side has been shut down; a receive then counts as the end of the stream.
bool is_shut_down(int error);
// Errors of accept that belong to one connection, not to the listener.
bool is_connection_error_to_skip(int error);

}  // namespace desktopauth
