#pragma once

namespace shell {
class Automation;
}

namespace test_program {

// `zoom_level`: the main view's, once a session drives it; 0 leaves the engine's.
shell::Automation& webdriver_automation(double zoom_level);

}  // namespace test_program
