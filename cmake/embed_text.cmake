# Writes the text file IN into the C++ header OUT as a character array NAME:
#   cmake -DIN=page.html -DOUT=page_html.h -DNAME=kPageHtml -P embed_text.cmake
file(READ "${IN}" content)
string(FIND "${content}" ")embedded\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${IN} holds the raw string's closing sequence")
endif()
file(WRITE "${OUT}.tmp" "// Made from ${IN} at build time; edit that file instead.\n#pragma once\n\ninline constexpr char ${NAME}[] = R\"embedded(${content})embedded\";\n")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
