#!/usr/bin/env bash
# What a Mac would compile, checked here: no Linux-only call or header, and the C++ reads with
# LLVM's libc++ under clang as it would there.
#
# The list of files comes from the project's own CMake logic: CMake configures the project as for
# macOS (apple/darwin-check.cmake) and its compile_commands.json names every file a Mac compiles.
# Each of them, and every header of the project it includes, is searched for Linux-only calls,
# constants and headers (a constant tested with #ifdef or defined() before its use passes). Then
# clang parses each file with libc++ (-fsyntax-only), with Apple's frameworks given by the small
# stand-ins in apple/stand-ins. This machine's C library stands in for Apple's, so a POSIX call
# that macOS lacks is seen only by the search, and nothing is linked or run.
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

rm -rf "$build_dir"
mkdir -p "$build_dir"
# cmake/Homebrew.cmake against a made-up Homebrew: the OpenSSL that curl links, the newest
# openssl@N otherwise, Mozilla's own bundle of roots.
mkdir -p "$build_dir/homebrew-lookup"
cmake -DWORK="$(realpath "$build_dir/homebrew-lookup")" -P apple/homebrew_lookup_test.cmake >/dev/null || {
  echo "apple-check: cmake/Homebrew.cmake chose wrongly (above)" >&2
  exit 1
}

# The bundle only has to exist: the root index made from it is parsed, nothing is built.
cmake -S . -B "$build_dir" --toolchain apple/darwin-check.cmake \
  -DVELNOR_CA_BUNDLE=/etc/ssl/certs/ca-certificates.crt -DVELNOR_TESTS=OFF >"$build_dir/configure.log" 2>&1 || {
  cat "$build_dir/configure.log" >&2
  echo "apple-check: CMake could not configure the project as for macOS" >&2
  exit 1
}

python3 - "$source_dir" "$build_dir" <<'PY'
import concurrent.futures, json, os, re, shlex, subprocess, sys

source_dir, build_dir = sys.argv[1], os.path.realpath(sys.argv[2])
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
files, failures = [], 0
for entry in entries:
    path = os.path.realpath(entry["file"])
    if not own_source(path) or path in [f for f, _ in files]:
        continue  # generated in the build folder (the root index), or listed twice
    files.append((path, entry))

checked_headers = set()
deps_dir = os.path.join(build_dir, "apple-check-deps")
os.makedirs(deps_dir, exist_ok=True)

# The standard library is the same for every file: parsed once, into a precompiled header.
target_header = os.path.join(stand_ins, "apple_target.h")
common = ["clang++-16", "-std=c++2b", "-stdlib=libc++"]
pch = os.path.join(deps_dir, "apple_target.pch")
subprocess.run(common + ["-x", "c++-header", target_header, "-o", pch], check=True)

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
    command = common + ["-fsyntax-only", "-include-pch", pch, "-isystem", stand_ins,
                        *flags, "-MD", "-MF", deps, path]
    return subprocess.run(command, cwd=entry["directory"], capture_output=True, text=True), deps

with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 1) as pool:
    parsed_all = list(pool.map(lambda item: parse(item[0], *item[1]), enumerate(files)))

for (path, entry), (parsed, deps) in zip(files, parsed_all):
    relative = os.path.relpath(path, source_dir)
    if parsed.returncode != 0:
        failures += 1
        print(f"apple-check: clang with libc++ does not accept {relative}:\n{parsed.stderr}",
              file=sys.stderr)
    sources = [path]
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
print(f"apple-check: the {len(files)} files a Mac compiles, and the {len(checked_headers) - len(files)} "
      "headers of the project they include, use nothing Linux-only, and clang with libc++ reads them")
PY
