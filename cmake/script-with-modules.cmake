# Writes a classic script that uses ES modules of the front end (run at build time): each module becomes a
# variable named after its file, holding its exports, in scope of the script, which is a function expression
# and stays one. A module may export only `function` and `const` declarations; the keyword is all that goes.
#   -DOUTPUT=<script>  -DSCRIPT=<function expression>  -DMODULES=<module>|<module>…
string(REPLACE "|" ";" modules "${MODULES}")
file(RELATIVE_PATH shown "${CMAKE_CURRENT_LIST_DIR}/.." "${SCRIPT}")
set(body "")
foreach(module IN LISTS modules)
  file(READ "${module}" text)
  file(RELATIVE_PATH from "${CMAKE_CURRENT_LIST_DIR}/.." "${module}")
  string(APPEND shown " ${from}")
  get_filename_component(name "${module}" NAME_WE)
  string(REGEX MATCHALL "(^|\n)export (function|const) [A-Za-z_$][A-Za-z0-9_$]*" declared "${text}")
  set(exports "")
  foreach(declaration IN LISTS declared)
    string(REGEX REPLACE ".* " "" export "${declaration}")
    list(APPEND exports "${export}: ${export}")
  endforeach()
  string(REGEX REPLACE "(^|\n)export (function|const) " "\\1\\2 " text "${text}")
  string(REGEX MATCH "(^|\n)export" unhandled "${text}")
  if(unhandled)
    message(FATAL_ERROR "${module} exports something other than a function or a const")
  endif()
  list(JOIN exports ", " exports)
  string(APPEND body "var ${name} = (function () {\n${text}\nreturn { ${exports} };\n})();\n")
endforeach()
file(READ "${SCRIPT}" script)
file(WRITE "${OUTPUT}" "// Assembled at build time from ${shown} (cmake/script-with-modules.cmake).\n"
  "(function () {\n${body}return (\n${script}\n);\n})()")
