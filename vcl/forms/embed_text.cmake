# Turns a text file into a C++ source defining `const std::string_view SYMBOL` (in NAMESPACE when
# given) that holds the file's bytes. Run as:
#   cmake -DINPUT=in.dfm -DOUTPUT=out.cpp -DSYMBOL=Name [-DNAMESPACE=ns] -P embed_text.cmake
file(READ "${INPUT}" content HEX)
string(LENGTH "${content}" hex_length)
math(EXPR byte_count "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${content}")
# Sixteen bytes a line keep the generated file readable.
string(REGEX REPLACE "(('[^']*',){16})" "\\1\n  " bytes "${bytes}")
set(open_ns "")
set(close_ns "")
if(NAMESPACE)
  set(open_ns "namespace ${NAMESPACE} {\n")
  set(close_ns "}  // namespace ${NAMESPACE}\n")
endif()
file(WRITE "${OUTPUT}.tmp"
  "// Generated from ${INPUT}; do not edit.\n"
  "#include <string_view>\n\n"
  "${open_ns}"
  "namespace {\nconst char embeddedBytes[${byte_count} + 1] = {\n  ${bytes}'\\0'};\n}  // namespace\n"
  "extern const std::string_view ${SYMBOL};\n"
  "const std::string_view ${SYMBOL}(embeddedBytes, ${byte_count});\n"
  "${close_ns}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
