#pragma once

namespace shell {
class Automation;
}

namespace test_program {

shell::Automation& webdriver_automation();

}  // namespace test_program
