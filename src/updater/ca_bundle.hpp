#pragma once

#include <string_view>

namespace updater {

// PEM text of the compiled-in root certificates.
std::string_view ca_bundle();

}  // namespace updater
