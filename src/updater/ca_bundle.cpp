// The public root certificates the updater trusts, copied into the program when it is built.
#include "updater/ca_bundle.hpp"

#ifndef QP_CA_BUNDLE_FILE
#define QP_CA_BUNDLE_FILE "/etc/ssl/certs/ca-certificates.crt"
#endif

asm(".section .rodata\n"
    ".balign 16\n"
    "qp_ca_bundle_start:\n"
    ".incbin \"" QP_CA_BUNDLE_FILE "\"\n"
    "qp_ca_bundle_end:\n"
    ".byte 0\n"
    ".previous\n");

extern "C" const char qp_ca_bundle_start[];
extern "C" const char qp_ca_bundle_end[];

namespace updater {

std::string_view ca_bundle() { return {qp_ca_bundle_start, static_cast<std::size_t>(qp_ca_bundle_end - qp_ca_bundle_start)}; }

}  // namespace updater
