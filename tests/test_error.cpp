#include "engine/error.h"
#include "tests/support/process.h"

#include <gtest/gtest.h>

// Every code prints exactly the header and its own line, then exits with 1.
TEST(EngineError, PrintsHeaderAndMessageThenExitsWithOne) {
    const struct {
        unsigned code;
        const char *line;
    } cases[] = {
        {0x101, "Could not open file.\n"},
        {0x103, "Could not write to file.\n"},
        {0x201, "This doesn't seems to be a .3ds file.\n"},
        {0x202, "A 3d object has a face with a bad vertex index.\n"},
        {0x203, "A .3ds chunk has a bad length.\n"},
        {0x301, "A 3d object doesn't seem to have a material.\n"},
        {0x401, "This is not a pcx file.\n"},
        {0x402, "Error amount of bitplanes.\n"},
        {0x403, "PCX image does not fit its plane.\n"},
        {0x200, "Unkown error type.\n"},
        {0, "Unkown error type.\n"},
    };
    for (const auto &c : cases) {
        ProcessResult r = run_in_child([&] { engine_error(c.code); });
        EXPECT_EQ(r.status, 1) << c.code;
        EXPECT_EQ(r.out, std::string("[RUVOZA ENGINE ERROR]:\n") + c.line) << c.code;
    }
}

// A fatal-exit hook sees the status before the process ends; output is unchanged.
TEST(EngineError, HookRunsBeforeExit) {
    ProcessResult r = run_in_child([] {
        set_fatal_exit_hook([](int status) {
            std::printf("hook %d\n", status);
            std::fflush(stdout);
        });
        engine_error(0x102);
    });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "[RUVOZA ENGINE ERROR]:\nCould not read from file.\nhook 1\n");
}
