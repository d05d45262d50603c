# Writes a C++ header that holds text files as string constants (run at build time, so that an edit of a file
# rebuilds what includes the header).
#   -DOUTPUT=<header>  -DNAMESPACE=<C++ namespace>  -DFILES=<name>=<path>|<name>=<path>…
string(REPLACE "|" ";" files "${FILES}")
set(sources "")
set(constants "")
foreach(entry IN LISTS files)
  string(FIND "${entry}" "=" cut)
  string(SUBSTRING "${entry}" 0 ${cut} name)
  math(EXPR from "${cut} + 1")
  string(SUBSTRING "${entry}" ${from} -1 path)
  file(READ "${path}" text)
  string(FIND "${text}" ")QPTEXT\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${path} holds the delimiter of the raw string it is embedded in")
  endif()
  file(RELATIVE_PATH shown "${CMAKE_CURRENT_LIST_DIR}/.." "${path}")
  string(APPEND sources " ${shown}")
  string(APPEND constants "inline constexpr const char ${name}[] = R\"QPTEXT(${text})QPTEXT\";\n")
endforeach()
file(WRITE "${OUTPUT}" "// Generated at build time from${sources} (cmake/embed-text.cmake).\n#pragma once\n\n"
  "namespace ${NAMESPACE} {\n${constants}}  // namespace ${NAMESPACE}\n")
