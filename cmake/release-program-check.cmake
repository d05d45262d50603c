# Refuses a program that holds a test switch or WebDriver automation: the names the test program reads and
# the web engine's automation calls. cpack runs it on the staged package before writing it; the unit tests
# run it on the built programs.
#   cmake -DPROGRAM=<file> -P release-program-check.cmake
set(test_only_texts QP_TEST_ --automation webkit_web_context_set_automation_allowed automation-started
  webkit_automation_session)
if(DEFINED PROGRAM)
  set(programs ${PROGRAM})
else()
  # Under cpack: every program file staged for the package.
  file(GLOB_RECURSE programs ${CPACK_TEMPORARY_DIRECTORY}/*/bin/*)
  if(NOT programs)
    message(FATAL_ERROR "packaging refused: no program staged under ${CPACK_TEMPORARY_DIRECTORY}")
  endif()
endif()
list(JOIN test_only_texts "|" pattern)
foreach(program IN LISTS programs)
  file(STRINGS ${program} found REGEX "${pattern}")
  if(found)
    string(REGEX MATCHALL "${pattern}" texts "${found}")
    list(REMOVE_DUPLICATES texts)
    list(JOIN texts ", " texts)
    # One unwrapped line says why; the error stops cpack.
    message(NOTICE "packaging refused: ${program} holds test switches or automation (${texts}). "
      "Only the program users run (the `quillpane` target) goes into a package, never `quillpane-test`.")
    message(FATAL_ERROR "packaging refused")
  endif()
endforeach()
