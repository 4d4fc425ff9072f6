#!/usr/bin/env bash
# Prints what of other people's code is built into a program, one "kind what" a line, sorted:
#   archive <path>   a static library the linker took at least one member from
#   headers <name>   a header-only library whose headers the program's objects include
# read from the linker's map (-Wl,-Map, which velnor's build writes beside the program) and the
# compiler's dependency files (*.d) of the program's own objects. Left out: the project's own
# archives, and the start-up objects the compiler driver adds (crt*.o, which their licences let
# any program carry without a notice). Shared libraries and DLLs are not built in.
# The packaging tests compare this list with the notices each package ships.
# Usage: scripts/linked-components.sh MAP_FILE BUILD_FOLDER
set -euo pipefail
map=$1
build=$(realpath "$2")
[ -s "$map" ] || { echo "linked-components: no linker map at $map" >&2; exit 1; }

# The libraries whose code is all in their headers, by the folder their headers are included from.
header_only=(nlohmann rapidjson)

# The map's archive section: "path/libname.a(member.o)" at the start of a line. The linker runs in
# the program's folder, so a relative path is one of the build's own archives.
folder=$(dirname "$(realpath "$map")")
own_objects=()
while IFS= read -r archive; do
  full=$(cd "$folder" && realpath -m "$archive")
  if [[ $full == "$build"/* ]]; then
    # A library's objects are in CMakeFiles/<name>.dir beside it; the archive of a program's own
    # objects that the Windows linker is handed (CMakeFiles/<program>.dir/objects.a) is among them.
    name=$(basename "$full" .a)
    objects=$(dirname "$full")/CMakeFiles/${name#lib}.dir
    [ -d "$objects" ] || objects=$(dirname "$full")
    own_objects+=("$objects")
  else
    echo "archive $full"
  fi
done < <(sed -n 's/^\([^ (][^ (]*\.a\)(.*/\1/p' "$map" | sort -u)

# The program's own objects: those of its libraries, and its main object (loaded by name).
while IFS= read -r object; do
  own_objects+=("$(cd "$folder" && realpath -m "$object").d")
done < <(sed -n 's/^LOAD \(.*CMakeFiles\/.*\.obj*\)$/\1/p' "$map")
# Objects are *.o, or *.obj when built for Windows; each has its *.d beside it.
dependencies=$({ find "${own_objects[@]}" \( -name '*.o.d' -o -name '*.obj.d' \) -type f -print0 2>/dev/null ||
  true; } | xargs -0 -r cat)
[ -n "$dependencies" ] || { echo "linked-components: no dependency files for the objects in $map" >&2; exit 1; }
for library in "${header_only[@]}"; do
  if grep -q "/$library/" <<<"$dependencies"; then echo "headers $library"; fi
done
