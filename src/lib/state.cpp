// Placeholder so the core library has a translation unit before the modules land.
#include "lib/state.hpp"
