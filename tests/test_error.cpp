#include "engine/error.h"
#include "tests/support/process.h"

#include <gtest/gtest.h>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {
// The codes the readers, the library and the renderer raise.
const unsigned kRaised[] = {0x101, 0x102, 0x103, 0x104, 0x201, 0x202,
                            0x203, 0x301, 0x401, 0x402, 0x403};
} // namespace

// Each raised code has a message of its own: one line ending in a newline,
// short enough for the 100-byte buffer it is printed from, and not the text
// of codes without one. Codes beside the raised ones get that fallback.
TEST(EngineError, EachRaisedCodeHasItsOwnOneLineMessage) {
    const std::string unknown = engine_error_message(0);
    EXPECT_EQ(unknown, "Unkown error type.\n");
    std::set<std::string> seen;
    for (unsigned code : kRaised) {
        const std::string m = engine_error_message(code);
        EXPECT_NE(m, unknown) << std::hex << code;
        EXPECT_TRUE(seen.insert(m).second) << std::hex << code << " shares its message";
        ASSERT_GE(m.size(), 2u) << std::hex << code;
        EXPECT_EQ(m.find('\n'), m.size() - 1) << std::hex << code;
        EXPECT_LT(m.size(), 100u) << std::hex << code;
    }
    for (unsigned code : {0x100u, 0x105u, 0x200u, 0x204u, 0x300u, 0x302u, 0x400u, 0x404u, 0xFFFFu})
        EXPECT_EQ(engine_error_message(code), unknown) << std::hex << code;
}

// Every code, raised or not, prints exactly the heading and its message, then
// ends the program with status 1.
TEST(EngineError, PrintsTheHeadingAndTheMessageThenExitsWithOne) {
    std::vector<unsigned> codes(std::begin(kRaised), std::end(kRaised));
    codes.push_back(0x200);
    codes.push_back(0);
    for (unsigned code : codes) {
        ProcessResult r = run_in_child([&] { engine_error(code); });
        EXPECT_EQ(r.status, 1) << std::hex << code;
        EXPECT_EQ(r.out, std::string("[RUVOZA ENGINE ERROR]:\n") + engine_error_message(code))
            << std::hex << code;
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
