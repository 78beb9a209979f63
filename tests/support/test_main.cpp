// The main of every test program: gtest's, with the guard that fails a test
// whose code ends the process (tests/support/end_guard.h).
#include "tests/support/end_guard.h"

#include <gtest/gtest.h>

int main(int argc, char **argv) {
    testing::InitGoogleTest(&argc, argv);
    install_end_guard();
    return RUN_ALL_TESTS();
}
