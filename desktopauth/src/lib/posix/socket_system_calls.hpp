#pragma once

// The socket calls in which POSIX systems differ, each system's in its own folder
// (linux/socket_system_calls.cpp, macos/socket_system_calls.cpp): how a socket is made that
// programs started later do not inherit (one call on Linux, two on macOS), how a send is kept from
// raising SIGPIPE, and the network errors only one of them has. Both also define
// open_stream_socket and send_some (lib/socket_ops.hpp) and accept_connection
// (posix/socket_api.hpp).

#include "lib/posix/socket_api.hpp"

namespace desktopauth {

// Whether `error` is a network error of this system's own that ends one connection, not the
// sign-in (beside those every POSIX system has, in posix/socket_ops.cpp).
bool is_system_network_error(int error);

}  // namespace desktopauth
