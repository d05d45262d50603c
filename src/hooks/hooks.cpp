/*
 * Holds one process-wide hooks pointer, not owned; install's release pairs with installed's
 * acquire, so readers see filled-in hooks.
 */
#include "hooks/hooks.hpp"

#include <atomic>

namespace hooks {
namespace {

std::atomic<const TestHooks*> current{nullptr};

}  // namespace

const TestHooks* installed() { return current.load(std::memory_order_acquire); }

void install(const TestHooks* hooks) { current.store(hooks, std::memory_order_release); }

}  // namespace hooks
