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
# CPACK_STRIP_FILES strips only what install(TARGETS) installs, and the program is installed renamed: strip it
# here, as Debian strips a program (no debug symbols kept; the build folder has them).
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/${QP_PROGRAM_NAME}\" COMMAND_ERROR_IS_FATAL ANY)
  endif()" COMPONENT program)
# The desktop entry, the icon and the metainfo are named after the application id, which also names the
# program's windows (Wayland's app id, X11's WM_CLASS), so that launchers, docks and software centres match a
# window to its entry.
set(QP_APP_ID com.tovrin.quillpane)
# The release this package is; the changelog and the metainfo date it.
set(QP_RELEASE_DATE 2026-12-17)
execute_process(COMMAND date -u -R -d ${QP_RELEASE_DATE} OUTPUT_VARIABLE QP_RELEASE_DATE_RFC2822
  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
# The maker's feedback address, the one the About dialog shows.
file(STRINGS ${CMAKE_SOURCE_DIR}/frontend/.env QP_MAINTAINER_EMAIL REGEX "^VITE_FEEDBACK_EMAIL=")
string(REPLACE "VITE_FEEDBACK_EMAIL=" "" QP_MAINTAINER_EMAIL "${QP_MAINTAINER_EMAIL}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/frontend/.env)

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
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Tovrin Studio <${QP_MAINTAINER_EMAIL}>")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://github.com/${QP_GITHUB_OWNER}/tovrin-quillpane")
# Debian shows the description as it stands: lines of at most 80 characters.
set(CPACK_PACKAGE_DESCRIPTION "Edit small web pages with an instant preview, in one native window.
The HTML, the CSS and the JavaScript of a page each have a code editor, and
the page runs beside them in a live preview with its console output.
Projects are kept between runs; starter templates, a catalogue of front-end
libraries and colour, CSS and font helpers are built in. A project saves as
one HTML file, exports as a ZIP archive or travels as a share link.")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The updater verifies downloads against the compiled-in roots, and needs the package tool (always there).
# The chrome draws its symbols from fonts of its own; the colour emoji font is for the user's pages, whose
# emoji Debian's default fonts lack. Recommended, not required: apt installs it with the package, while the
# updater's `dpkg -i` of a newer package cannot fetch a dependency that the installed one did not have.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pkexec, fonts-noto-color-emoji")

configure_file(${CMAKE_SOURCE_DIR}/packaging/${QP_APP_ID}.desktop.in ${CMAKE_BINARY_DIR}/packaging/${QP_APP_ID}.desktop @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/${QP_APP_ID}.desktop DESTINATION share/applications COMPONENT program)
configure_file(${CMAKE_SOURCE_DIR}/packaging/${QP_APP_ID}.metainfo.xml.in ${CMAKE_BINARY_DIR}/packaging/${QP_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/${QP_APP_ID}.metainfo.xml DESTINATION share/metainfo COMPONENT program)
# The usual hicolor sizes and the scalable source.
foreach(size 16 24 32 48 64 128)
  install(FILES ${CMAKE_SOURCE_DIR}/icons/${size}x${size}.png DESTINATION share/icons/hicolor/${size}x${size}/apps
    RENAME ${QP_APP_ID}.png COMPONENT program)
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/icons/128x128@2x.png DESTINATION share/icons/hicolor/256x256/apps
  RENAME ${QP_APP_ID}.png COMPONENT program)
install(FILES ${CMAKE_SOURCE_DIR}/frontend/icon-source.svg DESTINATION share/icons/hicolor/scalable/apps
  RENAME ${QP_APP_ID}.svg COMPONENT program)

# What Debian asks of every package: the copyright, the changelog and the manual page, the last two
# compressed without a time stamp (gzip -n), so that the same sources make the same package.
set(QP_DOC ${CMAKE_BINARY_DIR}/packaging/doc)
configure_file(${CMAKE_SOURCE_DIR}/packaging/copyright.in ${QP_DOC}/copyright @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog.in ${QP_DOC}/changelog @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/packaging/${QP_PROGRAM_NAME}.1 ${QP_DOC}/${QP_PROGRAM_NAME}.1 COPYONLY)
add_custom_command(OUTPUT ${QP_DOC}/changelog.gz ${QP_DOC}/${QP_PROGRAM_NAME}.1.gz
  COMMAND gzip -9n -f -k ${QP_DOC}/changelog ${QP_DOC}/${QP_PROGRAM_NAME}.1
  DEPENDS ${QP_DOC}/changelog ${QP_DOC}/${QP_PROGRAM_NAME}.1
  COMMENT "Compressing the package's changelog and manual page" VERBATIM)
# Built with the program, which is what cpack needs built first.
add_custom_target(package_docs ALL DEPENDS ${QP_DOC}/changelog.gz ${QP_DOC}/${QP_PROGRAM_NAME}.1.gz)
add_dependencies(quillpane package_docs)
install(FILES ${QP_DOC}/copyright ${QP_DOC}/changelog.gz DESTINATION share/doc/${CPACK_DEBIAN_PACKAGE_NAME} COMPONENT program)
install(FILES ${QP_DOC}/${QP_PROGRAM_NAME}.1.gz DESTINATION share/man/man1 COMPONENT program)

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
