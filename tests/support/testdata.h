// The shared test files (other programs' 3DS, PCX and XM files) live outside
// the project, in the folder the build option VELMORA_TESTDATA names. A test
// that reads them starts with NEED_TESTDATA(), which reports the test skipped,
// with the reason, when that folder is absent.
#pragma once

#include "tests/support/process.h"

#include <gtest/gtest.h>

// True when the shared test folder exists.
bool testdata_available();

#define NEED_TESTDATA()                                                                            \
    do {                                                                                           \
        if (!testdata_available())                                                                 \
            GTEST_SKIP() << "needs the shared test files, and " << testdata_path("")               \
                         << " is absent (configure with -DVELMORA_TESTDATA=DIR)";                  \
    } while (0)
