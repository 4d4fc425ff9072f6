# Turns files into a C++ source that defines their bytes, one after the other, so the program
# carries them with it.
# Usage: cmake -DINPUT=file[,file...] -DOUTPUT=file.cpp -P EmbedFile.cmake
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
file(WRITE "${OUTPUT}" "// Generated from ${INPUT}; do not edit.\n#include <cstddef>\n\nnamespace velnor {\nextern const char ca_bundle_bytes[];\nextern const std::size_t ca_bundle_size;\nconst char ca_bundle_bytes[] = {\n${bytes}\n'\\0'};\nconst std::size_t ca_bundle_size = ${size};\n}  // namespace velnor\n")
