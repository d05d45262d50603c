# Writes a copy of the front end whose package manifest carries another version (the update test's later
# release); the copy uses the original's installed packages.
#   cmake -DSOURCE=<frontend> -DCOPY=<folder> -DVERSION=<text> -P front-end-at-version.cmake
file(COPY ${SOURCE}/ DESTINATION ${COPY} PATTERN node_modules EXCLUDE PATTERN dist EXCLUDE)
if(NOT EXISTS ${COPY}/node_modules)
  file(CREATE_LINK ${SOURCE}/node_modules ${COPY}/node_modules SYMBOLIC)
endif()
file(READ ${COPY}/package.json manifest)
string(JSON manifest SET "${manifest}" version "\"${VERSION}\"")
file(WRITE ${COPY}/package.json "${manifest}\n")
