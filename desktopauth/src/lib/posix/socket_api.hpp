#pragma once

// The BSD socket interface as POSIX systems declare it, for the listener's code that is the same
// on every system (lib/loopback_socket.cpp). Windows' form is windows/socket_api.hpp; the build
// puts the folder of this system's on the include path.

#include "lib/descriptor.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace desktopauth {

// What the calls that fill in an address take as its length.
using SocketLength = socklen_t;

// Takes one pending connection and says where it came from; invalid_socket when there is none or
// accepting failed (last_socket_error says why). Made, like open_stream_socket's sockets, so that
// programs started later do not inherit it.
NativeSocket accept_connection(NativeSocket listening, sockaddr_storage& peer);

}  // namespace desktopauth
