# The Debian package of the program users run (CPack DEB), never of the test program:
#   cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release
#   cmake --build build-release -j4 --target quillpane && (cd build-release && cpack -G DEB)
# which writes build-release/tovrin-quillpane_<version>_<arch>.deb. The same package is the one the
# updater installs with `dpkg -i`; the release manifest's "linux-x86_64-deb" (or "linux-x86_64") entry points
# at it, with the Base64 of its minisign signature (tools/sign-update.sh).
if(NOT TARGET quillpane)
  return()
endif()

set(QP_PROGRAM_NAME tovrin-quillpane)
# cpack packs what the build made; it does not rebuild the whole tree (unit tests included) first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)

install(PROGRAMS $<TARGET_FILE:quillpane> DESTINATION bin RENAME ${QP_PROGRAM_NAME} COMPONENT program)
# The desktop entry is named after the application id, which also names the program's windows (Wayland's
# app id, X11's WM_CLASS), so that launchers and docks match a window to its entry.
set(QP_APP_ID com.tovrin.quillpane)
configure_file(${CMAKE_SOURCE_DIR}/packaging/${QP_APP_ID}.desktop.in ${CMAKE_BINARY_DIR}/packaging/${QP_APP_ID}.desktop @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/${QP_APP_ID}.desktop DESTINATION share/applications COMPONENT program)
# The packaging icon list's PNGs, at their hicolor sizes.
foreach(pair "32x32.png;32x32" "128x128.png;128x128" "128x128@2x.png;256x256")
  list(GET pair 0 file)
  list(GET pair 1 size)
  install(FILES ${CMAKE_SOURCE_DIR}/icons/${file} DESTINATION share/icons/hicolor/${size}/apps
    RENAME tovrin-quillpane.png COMPONENT program)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tovrin-quillpane)
set(CPACK_PACKAGE_VENDOR "Tovrin Studio")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Tovrin Quillpane — live HTML/CSS/JS editor")
set(CPACK_PACKAGE_INSTALL_DIRECTORY tovrin-quillpane)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Debian sorts "~" before anything, so 0.1.0~beta.6 < 0.1.0~beta.7 < 0.1.0, as SemVer does.
string(REPLACE "-" "~" QP_DEBIAN_VERSION "${QP_VERSION}")
set(CPACK_PACKAGE_VERSION "${QP_DEBIAN_VERSION}")
set(CPACK_DEBIAN_PACKAGE_NAME tovrin-quillpane)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION editors)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Tovrin Studio")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://github.com/${QP_GITHUB_OWNER}/tovrin-quillpane")
set(CPACK_PACKAGE_DESCRIPTION "Edit small web pages with an instant preview, in one native window.")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The updater verifies downloads against the compiled-in roots, and needs the package tool (always there).
# The colour emoji font holds symbols of the chrome that Debian's default fonts lack (the pause sign, the
# About dialog's emoji). Recommended, not required: apt installs it with the package, while the updater's
# `dpkg -i` of a newer package cannot fetch a dependency that the installed one did not have.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pkexec, fonts-noto-color-emoji")
set(CPACK_STRIP_FILES ON)
# A package that would carry a test switch or automation is refused before it is written.
set(QP_RELEASE_CHECK ${CMAKE_SOURCE_DIR}/cmake/release-program-check.cmake)
set(CPACK_PRE_BUILD_SCRIPTS ${QP_RELEASE_CHECK})
include(CPack)

# The same check on the built programs: the one users run passes, and the check does see the test program's.
add_test(NAME ReleaseProgram.HoldsNoTestSwitchOrAutomation
  COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:quillpane> -P ${QP_RELEASE_CHECK})
add_test(NAME ReleaseProgram.TheCheckRefusesTheTestProgram
  COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:quillpane-test> -P ${QP_RELEASE_CHECK})
set_tests_properties(ReleaseProgram.TheCheckRefusesTheTestProgram PROPERTIES
  PASS_REGULAR_EXPRESSION "packaging refused: .*quillpane-test holds test switches or automation \\(webkit_web_context_set_automation_allowed, webkit_automation_session, QP_TEST_, --automation, automation-started\\)")
