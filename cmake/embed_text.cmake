# Writes the text file IN into the C++ header OUT as a character array NAME,
# in the namespace NAMESPACE when given:
#   cmake -DIN=page.html -DOUT=page_html.h -DNAME=kPageHtml -P embed_text.cmake
file(READ "${IN}" content)
string(FIND "${content}" ")embedded\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${IN} holds the raw string's closing sequence")
endif()
set(array "inline constexpr char ${NAME}[] = R\"embedded(${content})embedded\";\n")
if(NAMESPACE)
  set(array "namespace ${NAMESPACE} {\n${array}}  // namespace ${NAMESPACE}\n")
endif()
file(WRITE "${OUT}.tmp" "// Made from ${IN} at build time; edit that file instead.\n#pragma once\n\n${array}")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
