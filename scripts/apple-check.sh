#!/usr/bin/env bash
# What a Mac would compile, checked here: no Linux-only call or header, and the C++ reads with
# LLVM's libc++ under clang for arm64-apple-macos13.3 with the project's own warning flags.
#
# The list of files comes from the project's own CMake logic: CMake configures the project as for
# macOS (apple/darwin-check.cmake) and its compile_commands.json names every file a Mac compiles.
# Each of them, and every header of the project it includes, is searched for Linux-only calls,
# constants and headers (a constant tested with #ifdef or defined() before its use passes). Then
# clang parses each file for arm64-apple-macos13.3 (-fsyntax-only) with libc++ in its macOS form,
# the warning flags of its compile command, and Apple's frameworks given by the small stand-ins in
# apple/stand-ins, whose enums take Apple's shape. This machine's C library (glibc's arm64 headers)
# stands in for Apple's, with what POSIX lacks poisoned: GNU's names are not declared, and the names
# of glibc's default (BSD and other) set are poisoned unless macOS has them too (the list below).
# The generated root index is made here with the project's own generator and parsed the same way.
# cmake/Homebrew.cmake is run against a made-up Homebrew (apple/homebrew_lookup_test.cmake).
# Nothing is linked or run.
#
# Usage: scripts/apple-check.sh [build folder]   (default build-apple-check)
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
build_dir=${1:-build-apple-check}

for tool in clang++-16 cmake python3; do
  command -v "$tool" >/dev/null || { echo "apple-check: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done
[ -d /usr/lib/llvm-16/include/c++/v1 ] || { echo "apple-check: libc++-16-dev is missing (scripts/install-deps.sh)" >&2; exit 1; }
# glibc's arm64 headers stand in for Apple's C headers, of the same architecture.
[ -d /usr/aarch64-linux-gnu/include ] || { echo "apple-check: the arm64 C headers are missing (crossbuild-essential-arm64)" >&2; exit 1; }

rm -rf "$build_dir"
mkdir -p "$build_dir"
# cmake/Homebrew.cmake against a made-up Homebrew: the OpenSSL that curl links, the newest
# openssl@N otherwise, Mozilla's own bundle of roots.
mkdir -p "$build_dir/homebrew-lookup"
cmake -DWORK="$(realpath "$build_dir/homebrew-lookup")" -P apple/homebrew_lookup_test.cmake >/dev/null || {
  echo "apple-check: cmake/Homebrew.cmake chose wrongly (above)" >&2
  exit 1
}

# The root index is made from this bundle and parsed; nothing of the program is built.
bundle=/etc/ssl/certs/ca-certificates.crt
cmake -S . -B "$build_dir" --toolchain apple/darwin-check.cmake \
  -DVELNOR_CA_BUNDLE="$bundle" -DVELNOR_TESTS=OFF >"$build_dir/configure.log" 2>&1 || {
  cat "$build_dir/configure.log" >&2
  echo "apple-check: CMake could not configure the project as for macOS" >&2
  exit 1
}

python3 - "$source_dir" "$build_dir" "$bundle" <<'PY'
import concurrent.futures, json, os, re, shlex, subprocess, sys

source_dir, build_dir, bundle = sys.argv[1], os.path.realpath(sys.argv[2]), sys.argv[3]
stand_ins = os.path.join(source_dir, "apple", "stand-ins")
build_root = os.path.realpath(build_dir) + os.sep

def own_source(path):
    """A file of the project's sources: not generated in the build folder, not a stand-in."""
    return (path.startswith(source_dir + os.sep) and not path.startswith(build_root)
            and not path.startswith(stand_ins + os.sep))

# Calls and constants that Linux has and macOS does not.
linux_only_names = [
    "SOCK_CLOEXEC", "SOCK_NONBLOCK", "accept4", "ENONET", "pipe2", "dup3",
    r"epoll_\w+", r"eventfd\w*", "getrandom", r"memfd_\w+", "prctl", "secure_getenv",
    "signalfd", r"timerfd_\w+", r"inotify_\w+", "sendfile64", "O_PATH", "O_TMPFILE",
    "get_nprocs", "sched_getaffinity", "gettid",
]
linux_only_name = re.compile(r"\b(" + "|".join(linux_only_names) + r")\b")
linux_only_header = re.compile(
    r'#\s*include\s*[<"]('
    r"linux/[^>\"]*|sys/epoll\.h|sys/eventfd\.h|sys/inotify\.h|sys/signalfd\.h|sys/timerfd\.h|"
    r"sys/prctl\.h|sys/sysinfo\.h|sys/vfs\.h|sys/sendfile\.h|sys/auxv\.h|sys/fsuid\.h|"
    r"malloc\.h|mntent\.h|endian\.h|byteswap\.h|features\.h|gnu/[^>\"]*)[>\"]")
proc_path = re.compile(r'"/proc/')

def code_of(text):
    """The text without its comments; string and character literals are kept."""
    out, i, n = [], 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            while i < n and text[i] != "\n":
                i += 1
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            out.append("\n" * text.count("\n", i, end if end >= 0 else n))
            i = end + 2 if end >= 0 else n
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            out.append(text[i:j + 1])
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)

def linux_only_uses(path):
    with open(path, encoding="utf-8") as f:
        code = code_of(f.read())
    found = []
    for number, line in enumerate(code.splitlines(), 1):
        if line.lstrip().startswith("#") and re.search(r"\b(ifdef|ifndef|defined)\b", line):
            continue
        for match in linux_only_name.finditer(line):
            name = match.group(1)
            tested = re.search(r"#\s*if(n?def\s+" + name + r"\b|.*defined\s*\(?\s*" + name + r"\b)", code)
            if not tested:
                found.append((number, name))
        for match in linux_only_header.finditer(line):
            found.append((number, "<" + match.group(1) + ">"))
        if proc_path.search(line):
            found.append((number, "/proc"))
    return found

entries = json.load(open(os.path.join(build_dir, "compile_commands.json")))
files, generated, failures = [], [], 0
for entry in entries:
    path = os.path.realpath(entry["file"])
    if path in [f for f, _ in files + generated] or path.startswith(stand_ins + os.sep):
        continue  # listed twice
    (files if own_source(path) else generated).append((path, entry))

checked_headers = set()
deps_dir = os.path.join(build_dir, "apple-check-deps")
os.makedirs(deps_dir, exist_ok=True)

# The generated sources (the compiled-in root index) are made as the build would make them, with
# the project's own generator built here, so that what a compiler may refuse in them is seen too.
make_root_index = os.path.join(deps_dir, "make_root_index")
subprocess.run(["g++", "-std=c++23", "-O1", "-I", os.path.join(source_dir, "cli", "src"),
                os.path.join(source_dir, "cli", "build_tools", "make_root_index.cpp"),
                os.path.join(source_dir, "cli", "src", "client", "openssl", "root_index.cpp"),
                os.path.join(source_dir, "cli", "src", "client", "openssl", "refused_certificate.cpp"),
                "-lssl", "-lcrypto", "-o", make_root_index], check=True)
for path, _ in generated:
    if not path.endswith("roots.cpp"):
        print(f"apple-check: {path} is generated by the build, and this check cannot make it",
              file=sys.stderr)
        sys.exit(1)
    subprocess.run([make_root_index, path, bundle], check=True, stdout=subprocess.DEVNULL)

# The C library's calls beyond POSIX: those glibc declares by default (its BSD and other calls,
# _DEFAULT_SOURCE) and not for POSIX and X/Open alone. The parse sees glibc's default set, much as
# a Mac's headers show theirs; GNU's own set (_GNU_SOURCE) is not declared at all. Each call of the
# difference is poisoned unless macOS's C library has it too (Apple's manual pages): then it
# stays usable. Constants are left to the search above: glibc's own macros expand to them.
c_headers = os.path.join(stand_ins, "c_library_headers.h")
macos_has_too = {
    "alloca", "arc4random", "arc4random_buf", "arc4random_uniform", "bcmp", "bcopy", "brk",
    "bzero", "cfmakeraw", "cfsetspeed", "chroot", "crypt", "daemon", "ecvt", "fcvt", "ffsl",
    "ffsll", "futimes", "gcvt", "getdomainname", "getdtablesize", "getgrouplist", "gethostbyname2",
    "getloadavg", "getpagesize", "getpass", "getusershell", "getw", "getwd", "herror",
    "hstrerror", "index", "inet_aton", "inet_net_ntop", "inet_net_pton", "initgroups",
    "iruserok", "lchmod", "lutimes", "madvise", "mincore", "mkstemps", "mktemp", "preadv",
    "profil", "putw", "pwritev", "rcmd", "revoke", "rexec", "rindex", "rresvport", "ruserok",
    "sbrk", "setbuffer", "setdomainname", "setgroups", "sethostid", "sethostname", "setlinebuf",
    "setlogin", "settimeofday", "setusershell", "endusershell", "sigblock", "sigsetmask",
    "strsep", "strtoq", "strtouq", "syscall", "timegm", "timelocal", "ttyslot", "ualarm",
    "usleep", "valloc", "vfork", "wait3", "wait4", "acct", "adjtime", "initstate", "setstate",
    "srandom", "random", "getnetgrent", "setnetgrent", "endnetgrent", "innetgr", "psignal",
    "sigreturn", "sigstack", "isfdtype", "getdirentries", "getrpcbyname", "getrpcbynumber",
    "getrpcent", "setrpcent", "endrpcent", "bindresvport", "scalb", "significand", "drem",
    "finite", "gamma", "lgamma_r",
    # C99 and C++ name these (as macros in C, in <cmath> in C++).
    "isinf", "isnan",
}

def declared_names(feature_flags):
    words = ["clang-16", "-x", "c", "-std=c17", "-E", "-P", *feature_flags,
             "-D__attribute__(x)=", "-D__asm__(x)=", c_headers]
    text = subprocess.run(words, check=True, capture_output=True, text=True).stdout
    return set(re.findall(r"\bextern\b[^;{}()]*?\b([A-Za-z]\w*)\s*\(", text))

posix_names = declared_names(["-D_POSIX_C_SOURCE=200809L", "-D_XOPEN_SOURCE=700"])
default_names = declared_names(["-D_DEFAULT_SOURCE", "-D_XOPEN_SOURCE=700"])
poisoned = sorted(n for n in default_names - posix_names - macos_has_too if not n.startswith("_"))

# The standard library and the C library are the same for every file: parsed once, with those
# names poisoned after them, into a precompiled header.
target_header = os.path.join(deps_dir, "apple_check_target.h")
with open(target_header, "w") as header:
    header.write(f'#include "{os.path.join(stand_ins, "apple_target.h")}"\n')
    for name in poisoned:
        header.write(f"#undef {name}\n#pragma GCC poison {name}\n")
macos_version = "13.3"
first = entries[0]
for word in shlex.split(first["command"]) if "command" in first else first["arguments"]:
    if word.startswith("-mmacosx-version-min="):
        macos_version = word.split("=", 1)[1]
common = ["clang++-16", f"--target=arm64-apple-macos{macos_version}", "-std=c++2b",
          "-stdlib=libc++", "-nostdinc++", "-isystem", "/usr/lib/llvm-16/include/c++/v1",
          "-isystem", stand_ins, "-isystem", "/usr/aarch64-linux-gnu/include",
          "-idirafter", "/usr/include/x86_64-linux-gnu",
          # Apple's clang has a nullability keyword of this name, which glibc defines as a macro.
          "-U__nonnull",
          # A Mac's C headers declare their whole set by default; glibc's default set is the
          # nearest, and strict C++ would otherwise hide it.
          "-D_DEFAULT_SOURCE", "-D_XOPEN_SOURCE=700"]
pch = os.path.join(deps_dir, "apple_target.pch")
made = subprocess.run(common + ["-x", "c++-header", target_header, "-o", pch],
                      capture_output=True, text=True)
if made.returncode != 0:
    print(f"apple-check: the standard and C libraries do not parse as for macOS:\n{made.stderr}",
          file=sys.stderr)
    sys.exit(1)

def parse(number, path, entry):
    words = shlex.split(entry["command"]) if "command" in entry else entry["arguments"]
    flags, i = [], 1
    while i < len(words):
        word = words[i]
        if word in ("-isystem", "-I", "-D", "-include"):
            flags += [word, words[i + 1]]
            i += 2
            continue
        if word.startswith(("-I", "-D", "-W")):
            flags.append(word)
        i += 1
    deps = os.path.join(deps_dir, f"{number}.d")
    command = common + ["-fsyntax-only", "-include-pch", pch, *flags, "-MD", "-MF", deps, path]
    return subprocess.run(command, cwd=entry["directory"], capture_output=True, text=True), deps

files += generated
with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 1) as pool:
    parsed_all = list(pool.map(lambda item: parse(item[0], *item[1]), enumerate(files)))

for (path, entry), (parsed, deps) in zip(files, parsed_all):
    relative = os.path.relpath(path, source_dir)
    if parsed.returncode != 0:
        failures += 1
        print(f"apple-check: clang with libc++ does not accept {relative}:\n{parsed.stderr}",
              file=sys.stderr)
    sources = [path] if own_source(path) else []
    if os.path.exists(deps):
        listed = open(deps).read().replace("\\\n", " ").split(":", 1)[-1].split()
        sources += [os.path.realpath(h) for h in listed if own_source(os.path.realpath(h))]
    for source in sources:
        if source in checked_headers:
            continue
        checked_headers.add(source)
        for line, what in linux_only_uses(source):
            failures += 1
            print(f"apple-check: {os.path.relpath(source, source_dir)}:{line}: {what} is Linux's "
                  f"only, and {relative} is compiled on macOS", file=sys.stderr)

if failures:
    print(f"apple-check: {failures} problem(s) in the {len(files)} files a Mac compiles",
          file=sys.stderr)
    sys.exit(1)
own_files = len(files) - len(generated)
print(f"apple-check: the {len(files)} files a Mac compiles ({len(generated)} generated), and the "
      f"{len(checked_headers) - own_files} headers of the project they include, use nothing "
      f"Linux-only and none of the {len(poisoned)} C-library names beyond POSIX that macOS lacks, "
      "and clang with libc++ reads them as for macOS")
PY
