// In the test programs, an end of the process that no test asked for fails
// the test that was running. The demo's fatal paths end the program, some
// with status 0 on purpose; reached inside a test's own process they would
// otherwise end it with a status ctest reads as a pass. Tests that check
// such an end run the code in a child (run_in_child), where it is allowed.
#pragma once

// Installed by the test programs' main before any test runs: the engine's
// fatal-exit hook fails the running test and throws out of the fatal path,
// and an exit() during a test (by any other way) prints a failure line and
// ends the program with status 1.
void install_end_guard();

// In a child process whose end is the point (run_in_child and the like):
// the fatal paths and exit() end it as they would end the demo.
void allow_process_end();
