# The program: front-end build, asset table, GTK/WebKit shell and the quillpane executable.

# Release addresses and the update-signature key; builds of forks set their own.
set(QP_GITHUB_OWNER "tovrin-studio" CACHE STRING "GitHub account that owns the product repository")
set(QP_PAGES_HOST "tovrin-studio.github.io" CACHE STRING "Host of the project's pages site (update manifest, browser edition)")
set(QP_UPDATER_PUBKEY
  "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgMkNCMDg5OTlENzNFNjlBMQpSV1NoYVQ3WG1ZbXdMQk1GQ0ovODdLbnRLYmQ4R0NIOVIrNzRRcEZhdEVycHk5TFRKQ2JGcUV6UAo="
  CACHE STRING "Base64 of the minisign public-key file that signs update packages")
target_compile_definitions(quillpane_core PUBLIC
  QP_GITHUB_OWNER="${QP_GITHUB_OWNER}" QP_PAGES_HOST="${QP_PAGES_HOST}" QP_UPDATER_PUBKEY="${QP_UPDATER_PUBKEY}")

# Front end: rebuilt by `make` whenever a source of it changes.
set(QP_FRONTEND ${CMAKE_SOURCE_DIR}/frontend)
set(QP_FRONTEND_DIST ${CMAKE_BINARY_DIR}/frontend-dist)
file(GLOB_RECURSE QP_FRONTEND_SOURCES CONFIGURE_DEPENDS
  ${QP_FRONTEND}/src/* ${QP_FRONTEND}/get/* ${QP_FRONTEND}/public/*)
list(FILTER QP_FRONTEND_SOURCES EXCLUDE REGEX "\\.test\\.tsx?$")
list(APPEND QP_FRONTEND_SOURCES ${QP_FRONTEND}/index.html ${QP_FRONTEND}/.env ${QP_FRONTEND}/vite.config.ts ${QP_FRONTEND}/package.json
  ${QP_FRONTEND}/package-lock.json ${QP_FRONTEND}/tsconfig.json)
foreach(extra icon.png favicon.svg icons.svg)
  if(EXISTS ${QP_FRONTEND}/${extra})
    list(APPEND QP_FRONTEND_SOURCES ${QP_FRONTEND}/${extra})
  endif()
endforeach()
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/frontend-dist.stamp
  # The landing page links the same repository and pages site as the updater.
  COMMAND ${CMAKE_COMMAND} -E env QP_OUT_DIR=${QP_FRONTEND_DIST}
    VITE_REPOSITORY_URL=https://github.com/${QP_GITHUB_OWNER}/tovrin-quillpane VITE_PAGES_URL=https://${QP_PAGES_HOST}
    npm run --silent build
  COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/frontend-dist.stamp
  WORKING_DIRECTORY ${QP_FRONTEND}
  DEPENDS ${QP_FRONTEND_SOURCES}
  COMMENT "Building the front end"
  VERBATIM)

# The packer runs on the build machine.
pkg_check_modules(PIXBUF REQUIRED IMPORTED_TARGET gdk-pixbuf-2.0)
add_executable(assetpack tools/assetpack.cpp src/shell/html_rewrite.cpp src/shell/csp.cpp)
target_include_directories(assetpack PRIVATE src)
target_link_libraries(assetpack PRIVATE PkgConfig::GLIB PkgConfig::BROTLI PkgConfig::PIXBUF)

set(QP_GENERATED ${CMAKE_BINARY_DIR}/generated)
add_custom_command(
  OUTPUT ${QP_GENERATED}/asset_table.cpp ${QP_GENERATED}/asset_data.bin
  COMMAND assetpack ${QP_FRONTEND_DIST} ${QP_GENERATED} ${QP_FRONTEND_DIST}/icon.png ${QP_FRONTEND}/icon.png
  DEPENDS assetpack ${CMAKE_BINARY_DIR}/frontend-dist.stamp
  COMMENT "Packing the front end into the asset table"
  VERBATIM)
add_library(quillpane_assets STATIC ${QP_GENERATED}/asset_table.cpp)
set_source_files_properties(${QP_GENERATED}/asset_table.cpp PROPERTIES OBJECT_DEPENDS ${QP_GENERATED}/asset_data.bin)
target_link_libraries(quillpane_assets PUBLIC quillpane_core)

# Unit tests check the real table against the build output it came from.
target_link_libraries(unit_tests PRIVATE "$<LINK_GROUP:RESCAN,quillpane_core,quillpane_assets>")
target_compile_definitions(unit_tests PRIVATE QP_FRONTEND_DIST="${QP_FRONTEND_DIST}")

# The GTK 3 / WebKitGTK 4.1 shell, with the preview's host page and bridge script compiled in.
set(QP_PREVIEW_PAGE ${CMAKE_SOURCE_DIR}/src/shell/gtk/preview)
file(READ ${QP_PREVIEW_PAGE}/host.html QP_PREVIEW_HOST_HTML)
file(READ ${QP_PREVIEW_PAGE}/bridge.js QP_PREVIEW_BRIDGE_JS)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QP_PREVIEW_PAGE}/host.html ${QP_PREVIEW_PAGE}/bridge.js)
configure_file(${QP_PREVIEW_PAGE}/preview_page.hpp.in ${QP_GENERATED}/preview_page.hpp @ONLY)
file(GLOB QP_SHELL_SOURCES CONFIGURE_DEPENDS src/shell/gtk/*.cpp)
add_library(quillpane_shell STATIC ${QP_SHELL_SOURCES})
target_link_libraries(quillpane_shell PUBLIC quillpane_core PkgConfig::WEBKIT)

# The core's start-up calls into the shell and the table, which build on the core: link them as one group.
add_executable(quillpane src/main.cpp)
target_link_libraries(quillpane PRIVATE "$<LINK_GROUP:RESCAN,quillpane_core,quillpane_shell,quillpane_assets>")
