# Writes a C++ source that carries PEM bundles of trusted roots, one after the other, and gives them
# as compiled_in_roots() (client/root_set.hpp), for a TLS library that takes the
# bundle itself (Schannel).
# Usage: cmake -DINPUT=file[,file...] -DOUTPUT=file.cpp -P EmbedRootBundle.cmake
string(REPLACE "," ";" inputs "${INPUT}")
set(hex "")
foreach(input ${inputs})
  file(READ "${input}" one HEX)
  string(APPEND hex "${one}")
endforeach()
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
string(REGEX REPLACE "(('\\\\x[0-9a-f][0-9a-f]',){32})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}" "// Generated from ${INPUT}; do not edit.\n#include \"client/root_set.hpp\"\n\n#include <string_view>\n\nnamespace velnor {\nnamespace {\nconst char root_bundle[] = {\n${bytes}\n'\\0'};\n}  // namespace\n\nRootSetView compiled_in_roots() {\n  return {.certificates = std::string_view(root_bundle, ${size}), .index = {}};\n}\n}  // namespace velnor\n")
