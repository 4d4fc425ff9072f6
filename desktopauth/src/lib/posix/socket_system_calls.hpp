#pragma once

// How a POSIX system makes a socket that programs started later do not inherit: in one call on
// Linux (linux/socket_creation.cpp), in two on the others (macos/socket_creation.cpp). Both also
// define open_stream_socket (lib/socket_ops.hpp).

#include "lib/descriptor.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace desktopauth {

// Takes one pending connection and says where it came from; invalid_socket when there is none or
// accepting failed, with errno telling why.
NativeSocket accept_connection(NativeSocket listening, sockaddr_storage& peer);

}  // namespace desktopauth
