// The C library's headers that a Mac build reaches: those the program includes, those its
// libraries' headers (libcurl, OpenSSL, utf8proc) and LLVM's libc++ include. scripts/apple-check.sh
// reads them all before the program's own sources, and then poisons the names they declare that
// POSIX does not (those of glibc's _DEFAULT_SOURCE), unless macOS is known to have the name too
// (its list in the script). A header that declares such a name and is first included by a source
// fails the check with "attempt to use a poisoned identifier" inside the header: add it here.
#pragma once

#include <arpa/inet.h>
#include <ctype.h>
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <inttypes.h>
#include <limits.h>
#include <locale.h>
#include <math.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>
#include <wchar.h>
