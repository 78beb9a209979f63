/*
 * Checks how bytes from a terminal become key codes, how the key queue orders and drops keys, and
 * that raw mode is undone however the program ends. The decode tests feed byte strings to
 * terminal_decode and compare what collect gathered. The raw-mode tests on a pseudo-terminal run a
 * child that uses it as standard input, then inspect both the line it printed and the settings it
 * left behind.
 */
#include "engine/error.h"
#include "platform/keyboard.h"
#include "platform/terminal.h"
#include "tests/support/process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <pty.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

// Shared by the decode tests. collect only appends, so each case clears it before decoding.
std::vector<int> decoded;
void collect(int key) { decoded.push_back(key); }

TEST(TerminalDecode, KeysFromBytes) {
    const struct {
        const char *bytes;
        // Special keys carry the sequence's final byte in bits 8 to 15 with a zero low byte: arrow
        // up is 65 << 8 = 16640. Parameters leave no trace, so 1;5C gives just 'C' << 8.
        std::vector<int> keys;
    } cases[] = {
        {"\x1b", {27}},
        {"q", {'q'}},
        {"ab\r", {'a', 'b', 13}},
        {"\x1b[A", {'A' << 8}},                   // arrow up
        {"\x1bOP", {'P' << 8}},                   // F1
        {"a\x1b[1;5Cb", {'a', 'C' << 8, 'b'}},    // Ctrl+Right between two keys
        {"\x1b[15~", {'~' << 8}},                 // F5
        {"\x1b\x1b", {27, 27}},                   // Escape twice
        {"\x1bx", {kKeyAlt | 'x'}},               // Alt+x, as terminals send it: no Escape
        {"a\x1bQ\x1b", {'a', kKeyAlt | 'Q', 27}}, // Alt+Shift+q between two keys
        {"\x1b"
         "1\x1b\r",
         {kKeyAlt | '1', kKeyAlt | 13}}, // Alt+1, Alt+Enter
        {"\x1b[", {0}},                  // a sequence cut short is no Escape
        {"\x1b[1;5", {0}},
    };
    for (const auto &c : cases) {
        decoded.clear();
        const std::string s = c.bytes;
        terminal_decode(reinterpret_cast<const unsigned char *>(s.data()), int(s.size()), collect);
        EXPECT_EQ(decoded, c.keys) << testing::PrintToString(s);
    }
}

// A key typed with Alt never reads as Escape to the scene loops, which look
// at the low 8 bits only.
TEST(TerminalDecode, AltLettersAreNotEscape) {
    for (int c = 'a'; c <= 'z'; ++c) {
        decoded.clear();
        const unsigned char bytes[2] = {27, static_cast<unsigned char>(c)};
        terminal_decode(bytes, 2, collect);
        ASSERT_EQ(decoded.size(), 1u) << char(c);
        EXPECT_NE(decoded[0] & 0xFF, kKeyEscape) << char(c);
        EXPECT_EQ(decoded[0], kKeyAlt | c) << char(c);
    }
}

TEST(KeyQueue, OrderAndOverflow) {
    clear_keys();
    // Pushing 300 keys into 256 places drops the newest 44: codes 1000 to 1255 come back, 1256 to
    // 1299 never do.
    for (int k = 0; k < 300; ++k) push_key(1000 + k);
    for (int k = 0; k < 256; ++k) {
        ASSERT_TRUE(key_waiting());
        EXPECT_EQ(read_key(), 1000 + k); // the first 256 are kept, in order
    }
    EXPECT_FALSE(key_waiting());
}

// The terminal's settings as a child on a pseudo-terminal left them.
struct PtyRun {
    ProcessResult result;
    termios after{};
};

PtyRun run_on_pty(const std::string &typed, const std::function<void()> &exit_path) {
    int master = -1, slave = -1;
    PtyRun run;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        ADD_FAILURE() << "no pseudo-terminal";
        return run;
    }
    termios start;
    tcgetattr(slave, &start);
    // Both flags are forced on so that finding them set afterwards means restored, whatever the
    // new terminal began with.
    start.c_lflag |= ICANON | ECHO;
    tcsetattr(slave, TCSANOW, &start);
    if (!typed.empty()) {
        // Written before the child reads; sits in the terminal's input.
        ssize_t n = write(master, typed.data(), typed.size());
        (void)n;
    }
    run.result = run_in_child([&] {
        dup2(slave, STDIN_FILENO);
        // Raw mode makes what was typed readable at once.
        const bool waiting = key_waiting();
        // Only key_waiting has run before this line, so raw 1 shows that the first poll switches
        // the mode.
        std::printf("raw %d", terminal_is_raw() ? 1 : 0);
        while (waiting && key_waiting()) std::printf(" key %d", read_key());
        termios now;
        tcgetattr(STDIN_FILENO, &now);
        std::printf(" echo %d\n", (now.c_lflag & ECHO) ? 1 : 0);
        // Signals and abort can end the process without flushing stdio, so the line must be
        // written out before the exit path runs.
        std::fflush(stdout);
        exit_path();
    });
    // The parent kept slave open, so the settings can still be read here after the child has
    // ended.
    tcgetattr(slave, &run.after);
    close(slave);
    close(master);
    return run;
}

TEST(TerminalRawMode, RestoredOnEveryWayOut) {
    const struct {
        const char *name;
        std::function<void()> exit_path;
        // Signal deaths are expected as 128 plus the signal number, e.g. 143 for SIGTERM (15).
        int status;
    } cases[] = {
        {"main returns (exit 0)", [] { std::exit(0); }, 0},
        {"exit", [] { std::exit(4); }, 4},
        {"fatal_exit", [] { fatal_exit(0); }, 0},
        {"engine error", [] { engine_error(0x401); }, 1},
        {"SIGTERM", [] { raise(SIGTERM); }, 128 + SIGTERM},
        {"SIGINT", [] { raise(SIGINT); }, 128 + SIGINT},
        {"SIGHUP", [] { raise(SIGHUP); }, 128 + SIGHUP},
        {"abort", [] { std::abort(); }, 128 + SIGABRT},
        {"restored by hand", [] { terminal_restore(); }, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PtyRun run = run_on_pty("", c.exit_path);
        EXPECT_EQ(run.result.status, c.status);
        // Thirteen characters are exactly the child's own line; text that an exit path prints
        // later is ignored.
        EXPECT_EQ(run.result.out.substr(0, 13), "raw 1 echo 0\n");
        EXPECT_NE(run.after.c_lflag & ECHO, 0u);
        EXPECT_NE(run.after.c_lflag & ICANON, 0u);
    }
}

TEST(TerminalRawMode, ReadsTypedKeysWithoutEcho) {
    // The arrow in the middle must arrive as one code, 66 << 8 = 16896, not as three keys, and the
    // Escape at the end must not wait for more bytes.
    PtyRun run = run_on_pty("a\x1b[Bz\x1b", [] {});
    EXPECT_EQ(run.result.out,
              "raw 1 key 97 key " + std::to_string('B' << 8) + " key 122 key 27 echo 0\n");
}

TEST(TerminalRawMode, NotATerminalIsLeftAlone) {
    ProcessResult r = run_in_child([] {
        std::printf("waiting %d raw %d\n", key_waiting() ? 1 : 0, terminal_is_raw() ? 1 : 0);
    });
    EXPECT_EQ(r.out, "waiting 0 raw 0\n");
}

} // namespace
