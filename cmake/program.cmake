# The program: front-end build, asset table, GTK/WebKit shell and the quillpane executable.

# Release addresses and the update-signature key; builds of forks set their own.
set(QP_GITHUB_OWNER "tovrin-studio" CACHE STRING "GitHub account that owns the product repository")
set(QP_PAGES_HOST "tovrin-studio.github.io" CACHE STRING "Host of the project's pages site (update manifest, browser edition)")
set(QP_UPDATER_PUBKEY
  "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgMkNCMDg5OTlENzNFNjlBMQpSV1NoYVQ3WG1ZbXdMQk1GQ0ovODdLbnRLYmQ4R0NIOVIrNzRRcEZhdEVycHk5TFRKQ2JGcUV6UAo="
  CACHE STRING "Base64 of the minisign public-key file that signs update packages")
target_compile_definitions(quillpane_core PUBLIC
  QP_GITHUB_OWNER="${QP_GITHUB_OWNER}" QP_PAGES_HOST="${QP_PAGES_HOST}" QP_UPDATER_PUBKEY="${QP_UPDATER_PUBKEY}")

# A front end built into `dist` and packed into the asset table library `target` (sources in `generated`).
# PREPARE: commands that run first (the update test's later release writes its own copy of the front end).
function(qp_packed_front_end target frontend dist generated)
  cmake_parse_arguments(PARSE_ARGV 4 ARG "" "" "PREPARE;DEPENDS")
  add_custom_command(
    OUTPUT ${dist}.stamp
    ${ARG_PREPARE}
    # The landing page links the same repository and pages site as the updater.
    COMMAND ${CMAKE_COMMAND} -E env QP_OUT_DIR=${dist}
      VITE_REPOSITORY_URL=https://github.com/${QP_GITHUB_OWNER}/tovrin-quillpane VITE_PAGES_URL=https://${QP_PAGES_HOST}
      npm run --silent build
    COMMAND ${CMAKE_COMMAND} -E touch ${dist}.stamp
    WORKING_DIRECTORY ${frontend}
    DEPENDS ${QP_FRONTEND_SOURCES} ${ARG_DEPENDS}
    COMMENT "Building the front end into ${dist}"
    VERBATIM)
  add_custom_command(
    OUTPUT ${generated}/asset_table.cpp ${generated}/asset_data.bin
    COMMAND assetpack ${dist} ${generated} ${dist}/icon.png ${QP_FRONTEND}/icon.png
    DEPENDS assetpack ${dist}.stamp
    COMMENT "Packing the front end into the asset table"
    VERBATIM)
  add_library(${target} STATIC ${generated}/asset_table.cpp)
  set_source_files_properties(${generated}/asset_table.cpp PROPERTIES OBJECT_DEPENDS ${generated}/asset_data.bin)
  target_link_libraries(${target} PUBLIC quillpane_core)
endfunction()

# Front end: rebuilt by `make` whenever a source of it changes.
set(QP_FRONTEND ${CMAKE_SOURCE_DIR}/frontend)
set(QP_FRONTEND_DIST ${CMAKE_BINARY_DIR}/frontend-dist)
file(GLOB_RECURSE QP_FRONTEND_SOURCES CONFIGURE_DEPENDS
  ${QP_FRONTEND}/src/* ${QP_FRONTEND}/get/* ${QP_FRONTEND}/public/*)
list(FILTER QP_FRONTEND_SOURCES EXCLUDE REGEX "\\.test\\.tsx?$")
list(APPEND QP_FRONTEND_SOURCES ${QP_FRONTEND}/index.html ${QP_FRONTEND}/.env ${QP_FRONTEND}/vite.config.ts ${QP_FRONTEND}/package.json
  ${QP_FRONTEND}/package-lock.json ${QP_FRONTEND}/tsconfig.json)

# The packer runs on the build machine.
pkg_check_modules(PIXBUF REQUIRED IMPORTED_TARGET gdk-pixbuf-2.0)
add_executable(assetpack tools/assetpack.cpp src/shell/html_rewrite.cpp src/shell/csp.cpp)
target_include_directories(assetpack PRIVATE src)
target_link_libraries(assetpack PRIVATE PkgConfig::GLIB PkgConfig::BROTLI PkgConfig::PIXBUF)

set(QP_GENERATED ${CMAKE_BINARY_DIR}/generated)
qp_packed_front_end(quillpane_assets ${QP_FRONTEND} ${QP_FRONTEND_DIST} ${QP_GENERATED})

# Unit tests check the real table against the build output it came from.
target_link_libraries(unit_tests PRIVATE quillpane_assets)
target_compile_definitions(unit_tests PRIVATE QP_FRONTEND_DIST="${QP_FRONTEND_DIST}")

# Text files compiled into the shell as string constants of `namespace` in the generated `header`; each
# further argument pair is a constant's name and its file. Written at build time: an edit of a file rebuilds.
function(qp_embedded_text header namespace)
  set(files "")
  set(inputs "")
  while(ARGN)
    list(POP_FRONT ARGN name path)
    list(APPEND files "${name}=${path}")
    list(APPEND inputs ${path})
  endwhile()
  list(JOIN files "|" files)
  list(JOIN inputs " " shown)
  add_custom_command(
    OUTPUT ${header}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${header} -DNAMESPACE=${namespace} -DFILES=${files}
      -P ${CMAKE_SOURCE_DIR}/cmake/embed-text.cmake
    DEPENDS ${inputs} ${CMAKE_SOURCE_DIR}/cmake/embed-text.cmake
    COMMENT "Embedding ${shown}"
    VERBATIM)
endfunction()

# The classic script `output`, made of the function expression `script` and the front end's ES modules that it
# uses, each named after its file (see cmake/script-with-modules.cmake).
function(qp_script_with_modules output script)
  list(JOIN ARGN "|" modules)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${output} -DSCRIPT=${script} -DMODULES=${modules}
      -P ${CMAKE_SOURCE_DIR}/cmake/script-with-modules.cmake
    DEPENDS ${script} ${ARGN} ${CMAKE_SOURCE_DIR}/cmake/script-with-modules.cmake
    COMMENT "Assembling ${output}"
    VERBATIM)
endfunction()

# The GTK 3 / WebKitGTK 4.1 shell, with the preview's host page and bridge script compiled in. The bridge bounds
# the console with the front end's own code, which the browser edition runs where its lines enter.
set(QP_PREVIEW_PAGE ${CMAKE_SOURCE_DIR}/src/shell/gtk/preview)
qp_script_with_modules(${QP_GENERATED}/preview-bridge.js ${QP_PREVIEW_PAGE}/bridge.js
  ${QP_FRONTEND}/src/preview/consoleBounds.js)
qp_embedded_text(${QP_GENERATED}/preview_page.hpp shell::gtk::preview_page
  host_html ${QP_PREVIEW_PAGE}/host.html bridge_js ${QP_GENERATED}/preview-bridge.js)
# ... and the app page's two command-channel scripts.
set(QP_CHANNEL_SCRIPTS ${CMAKE_SOURCE_DIR}/src/shell/gtk/channel)
qp_embedded_text(${QP_GENERATED}/channel_scripts.hpp shell::gtk::channel_scripts
  page_world_js ${QP_CHANNEL_SCRIPTS}/page_world.js bridge_world_js ${QP_CHANNEL_SCRIPTS}/bridge_world.js)
file(GLOB QP_SHELL_SOURCES CONFIGURE_DEPENDS src/shell/gtk/*.cpp)
add_library(quillpane_shell STATIC ${QP_SHELL_SOURCES} ${QP_GENERATED}/preview_page.hpp ${QP_GENERATED}/channel_scripts.hpp)
target_link_libraries(quillpane_shell PUBLIC quillpane_core PkgConfig::WEBKIT)

# The program users run (`make run`, the package): no test switch, no automation.
# Its main hands the shell and the table, which build on the core, to the core's start-up.
set(QP_PROGRAM_LIBRARIES quillpane_shell quillpane_assets)
add_executable(quillpane src/main.cpp)
target_link_libraries(quillpane PRIVATE ${QP_PROGRAM_LIBRARIES} quillpane_version)
# Debian's hardening: the whole relocation table read-only once the program has started.
target_link_options(quillpane PRIVATE -Wl,-z,relro,-z,now)

# The test program the suites drive: the same libraries, with its switches and WebDriver automation.
add_library(quillpane_test_main OBJECT tests/program/main.cpp tests/program/automation.cpp)
target_link_libraries(quillpane_test_main PRIVATE quillpane_core PkgConfig::WEBKIT)
add_executable(quillpane-test $<TARGET_OBJECTS:quillpane_test_main>)
target_link_libraries(quillpane-test PRIVATE ${QP_PROGRAM_LIBRARIES} quillpane_version PkgConfig::WEBKIT)
# Its web processes load this from the folder beside the program (tests/program/automation.cpp).
pkg_check_modules(WEB_EXTENSION REQUIRED IMPORTED_TARGET webkit2gtk-web-extension-4.1)
add_library(quillpane-test-web-process MODULE tests/program/web_process_extension.cpp)
target_link_libraries(quillpane-test-web-process PRIVATE PkgConfig::WEB_EXTENSION)
set_target_properties(quillpane-test-web-process PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/test-web-extension)
add_dependencies(quillpane-test quillpane-test-web-process)

# The update test's later release (tools/e2e-update.sh): the test program at another version. Only the
# version object, the front end and its asset table are its own; every other object is this build's.
set(QP_UPDATE_TEST_VERSION "" CACHE STRING "Version of the later release that the end-to-end update test installs")
if(QP_UPDATE_TEST_VERSION)
  set(next ${CMAKE_BINARY_DIR}/update-test)
  file(MAKE_DIRECTORY ${next}/frontend)
  qp_packed_front_end(quillpane_assets_next ${next}/frontend ${next}/frontend-dist ${next}/generated
    PREPARE
      COMMAND ${CMAKE_COMMAND} -DSOURCE=${QP_FRONTEND} -DCOPY=${next}/frontend -DVERSION=${QP_UPDATE_TEST_VERSION}
        -P ${CMAKE_SOURCE_DIR}/cmake/front-end-at-version.cmake
      # The packer's cache is keyed by content: the two front ends share it.
      COMMAND ${CMAKE_COMMAND} -E make_directory ${next}/generated
      COMMAND ${CMAKE_COMMAND} -E create_symlink ${QP_GENERATED}/brcache ${next}/generated/brcache
    DEPENDS ${CMAKE_SOURCE_DIR}/cmake/front-end-at-version.cmake)
  qp_version_object(quillpane_version_next ${QP_UPDATE_TEST_VERSION})
  set_target_properties(quillpane_assets_next quillpane_version_next PROPERTIES EXCLUDE_FROM_ALL TRUE)
  add_executable(quillpane-test-next EXCLUDE_FROM_ALL $<TARGET_OBJECTS:quillpane_test_main>)
  target_link_libraries(quillpane-test-next PRIVATE
    quillpane_shell quillpane_assets_next quillpane_version_next PkgConfig::WEBKIT)
endif()
