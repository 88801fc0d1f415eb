# Writes a C++ header holding files as byte arrays, so that a program carries
# them without reading them at run time. Run as a script:
#   cmake -DOUTPUT=header.h -DENTRIES="kName=path;kOther=path" -P EmbedFiles.cmake
# Each kName becomes `inline constexpr unsigned char kName[]` with the file's
# bytes and `kNameSize`. The header is rewritten only when its text changes.
set(text "// Made by cmake/EmbedFiles.cmake at build time; do not edit.\n#pragma once\n\n#include <cstddef>\n")
foreach(entry IN LISTS ENTRIES)
  string(REGEX MATCH "^([A-Za-z0-9_]+)=(.*)$" matched "${entry}")
  set(name ${CMAKE_MATCH_1})
  set(path ${CMAKE_MATCH_2})
  file(READ "${path}" hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND text "\n// ${path}\ninline constexpr std::size_t ${name}Size = ${size};\n")
  string(APPEND text "inline constexpr unsigned char ${name}[] = {${bytes}0};\n")
endforeach()
file(WRITE "${OUTPUT}.new" "${text}")
configure_file("${OUTPUT}.new" "${OUTPUT}" COPYONLY)
file(REMOVE "${OUTPUT}.new")
