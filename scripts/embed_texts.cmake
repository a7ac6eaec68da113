# Writes the text table into a C++ source, so that the program carries its texts with it.
#   cmake -DIN=resources/texts.tsv -DOUT=TextTableData.cpp -P embed_texts.cmake
cmake_minimum_required(VERSION 3.25)
file(READ "${IN}" content)
string(FIND "${content}" ")orvel_texts\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${IN} contains the literal's end marker")
endif()
set(text "// Generated from ${IN}; do not edit.\n#include <string_view>\n\n")
string(APPEND text "extern const std::string_view orvel_text_table_source;\n")
string(APPEND text "const std::string_view orvel_text_table_source = R\"orvel_texts(${content})orvel_texts\";\n")
file(WRITE "${OUT}.tmp" "${text}")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
