# Release-feed hosts and the TLS trust of the updater's HTTP client. The owner account and the pages host
# are the program's settings QP_GITHUB_OWNER and QP_PAGES_HOST (cmake/program.cmake).
set(QP_GITHUB_WEB_HOST "github.com" CACHE STRING "GitHub web host: release downloads")
set(QP_GITHUB_API_HOST "api.github.com" CACHE STRING "GitHub REST API host: the release list")
# The updater trusts these public roots only, never the system's store at run time.
set(QP_CA_BUNDLE "/etc/ssl/certs/ca-certificates.crt" CACHE FILEPATH "PEM bundle of public root certificates compiled into the updater")
if(NOT EXISTS "${QP_CA_BUNDLE}")
  message(FATAL_ERROR "QP_CA_BUNDLE: ${QP_CA_BUNDLE} not found (install ca-certificates)")
endif()

target_compile_definitions(quillpane_core PUBLIC
  QP_GITHUB_WEB_HOST="${QP_GITHUB_WEB_HOST}" QP_GITHUB_API_HOST="${QP_GITHUB_API_HOST}")
set_property(SOURCE ${CMAKE_SOURCE_DIR}/src/updater/ca_bundle.cpp APPEND PROPERTY COMPILE_DEFINITIONS QP_CA_BUNDLE_FILE="${QP_CA_BUNDLE}")
set_property(SOURCE ${CMAKE_SOURCE_DIR}/src/updater/ca_bundle.cpp APPEND PROPERTY OBJECT_DEPENDS "${QP_CA_BUNDLE}")
