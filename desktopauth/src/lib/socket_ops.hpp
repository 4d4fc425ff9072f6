#pragma once

// The few places where Windows sockets differ from POSIX ones, so that the listener reads the same
// on both. Only the listener's own sources include this; it brings in the system's socket headers.

#include "lib/descriptor.hpp"

#include <chrono>
#include <cstddef>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#endif

namespace desktopauth {

#ifdef _WIN32
using PollEntry = WSAPOLLFD;
using AddressLength = int;
#else
using PollEntry = pollfd;
using AddressLength = socklen_t;
#endif

// A new IPv4 stream socket that programs started later do not inherit: the browser this program
// starts must not keep the callback port open after the sign-in has ended.
NativeSocket open_stream_socket();
// Takes one pending connection; invalid_socket when there is none or accepting failed.
NativeSocket accept_connection(NativeSocket listening, sockaddr_storage& peer);

bool set_blocking(NativeSocket socket, bool blocking);
// A zero time-out would mean "wait for ever"; one millisecond is the shortest real one.
bool set_receive_timeout(NativeSocket socket, std::chrono::milliseconds timeout);

// Waits until one of the sockets is ready or the time-out passes: the count of ready ones, 0 on
// time-out, negative on failure.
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
