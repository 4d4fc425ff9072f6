#pragma once

// The BSD socket interface as Winsock declares it, for the listener's code that is the same on
// every system (lib/loopback_socket.cpp). POSIX systems' form is posix/socket_api.hpp; the build
// puts the folder of this system's on the include path.

#include "lib/descriptor.hpp"

#include <winsock2.h>
#include <ws2tcpip.h>

namespace desktopauth {

// What the calls that fill in an address take as its length.
using SocketLength = int;

// Takes one pending connection and says where it came from; invalid_socket when there is none or
// accepting failed (last_socket_error says why). Windows sockets are not inherited unless made so.
NativeSocket accept_connection(NativeSocket listening, sockaddr_storage& peer);

}  // namespace desktopauth
