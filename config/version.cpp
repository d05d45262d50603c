/*
 * Exposes the build's QP_VERSION text as a view of static storage.
 */
#include "version.hpp"

#ifndef QP_VERSION
#error "QP_VERSION: the build passes the release's version text"
#endif

namespace config {

std::string_view release_version() { return QP_VERSION; }

}  // namespace config
