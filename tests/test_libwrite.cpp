/*
 * Checks the library writer against exact bytes, then by reading its output back with library_walk
 * and with library_open and library_find. An entry is a name, a NUL, a four-byte length with the
 * low byte first, and the data; entries follow each other with no header, so a reader finds the
 * next one only through the length before it. Writer and walker both accept names of 255 bytes and
 * refuse 256.
 */
#include "engine/library.h"
#include "kit/libwrite.h"
#include "platform/files.h"
#include "tests/support/process.h"

#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {
struct Member {
    std::string name;
    std::vector<uint8_t> bytes;
};

std::vector<uint8_t> bytes_of(const std::string &s) { return {s.begin(), s.end()}; }
} // namespace

TEST(LibWrite, EntriesAreNameNulLengthData) {
    std::vector<uint8_t> lib;
    std::string error;
    const std::vector<Member> members = {{"ab", bytes_of("xyz")}, {"c", {}}};
    ASSERT_TRUE(library_build(members, lib, &error)) << error;
    // The empty member c shows as its name, its NUL and four zero length bytes, which is why five
    // zeros end the list.
    const std::vector<uint8_t> want = {'a', 'b', 0, 3, 0, 0, 0, 'x', 'y', 'z', 'c', 0, 0, 0, 0, 0};
    EXPECT_EQ(lib, want);
}

TEST(LibWrite, RefusesNamesTheFormatCannotHold) {
    const struct {
        const char *what;
        std::vector<Member> members;
        const char *error_part;
    } cases[] = {
        {"256-byte name", {{std::string(256, 'n'), bytes_of("d")}}, "longer than 255"},
        {"NUL in name", {{std::string("a\0b", 3), bytes_of("d")}}, "NUL"},
        {"same name twice", {{"a", bytes_of("1")}, {"b", {}}, {"a", bytes_of("2")}}, "duplicate"},
    };
    for (const auto &c : cases) {
        std::vector<uint8_t> lib = {42};
        std::string error;
        EXPECT_FALSE(library_build(c.members, lib, &error)) << c.what;
        EXPECT_NE(error.find(c.error_part), std::string::npos) << c.what << ": " << error;
        EXPECT_EQ(lib, std::vector<uint8_t>{42}) << c.what; // output untouched
    }
    // 255 bytes is the longest name accepted, and a caller may pass null when it wants no error
    // text.
    std::vector<uint8_t> lib;
    const std::vector<Member> ok = {{std::string(255, 'n'), bytes_of("d")}};
    EXPECT_TRUE(library_build(ok, lib, nullptr));
}

// What the writer makes, the walker and the engine's lookup read back.
TEST(LibWrite, WalkAndLookupReadWhatWasWritten) {
    // 70000 is 0x11170, so its length needs a third byte, and the empty member makes two entries
    // meet with no data between them.
    std::vector<Member> members = {
        {"scene.3ds", bytes_of("MM chunk")},
        {"texture.pcx", std::vector<uint8_t>(70000, 0xC5)},
        {"empty", {}},
        {std::string(255, 'z'), bytes_of("long")},
    };
    std::vector<uint8_t> lib;
    ASSERT_TRUE(library_build(members, lib, nullptr));
    std::vector<LibraryEntry> entries;
    std::string error;
    ASSERT_TRUE(library_walk(lib, entries, &error)) << error;
    ASSERT_EQ(entries.size(), members.size());
    for (size_t i = 0; i < members.size(); ++i) {
        EXPECT_EQ(entries[i].name, members[i].name);
        ASSERT_EQ(entries[i].length, members[i].bytes.size());
        EXPECT_TRUE(std::equal(members[i].bytes.begin(), members[i].bytes.end(),
                               lib.begin() + long(entries[i].offset)));
    }

    // library_open gets a bare file name here, so the test moves into the temporary directory and
    // goes back at the end.
    const std::string dir = temp_dir();
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    ASSERT_TRUE(write_file_bytes("s.sex", lib, &error)) << error;
    LIBRARY handle;
    library_open(handle, "s.sex");
    for (size_t i = 0; i < members.size(); ++i) {
        library_find(handle, members[i].name.c_str());
        EXPECT_EQ(handle.member_length, members[i].bytes.size());
        // library_find must leave the file standing at the member's first data byte, the same
        // offset the walker reported.
        EXPECT_EQ(std::ftell(handle.file), long(entries[i].offset));
    }
    library_close(handle);
    EXPECT_EQ(chdir(cwd), 0);
}

TEST(LibWrite, WalkReportsDamagedLibraries) {
    std::vector<uint8_t> good;
    const std::vector<Member> one = {{"abc", bytes_of("12345")}};
    // The good library is 13 bytes: abc and its NUL, four length bytes and five of data. Keeping
    // six cuts the length after two bytes; dropping the last leaves four data bytes where the
    // length says five.
    ASSERT_TRUE(library_build(one, good, nullptr));
    const struct {
        const char *what;
        std::vector<uint8_t> lib;
        const char *error_part;
    } cases[] = {
        {"ends inside the name", {'a', 'b'}, "inside the name"},
        {"ends inside the length", {good.begin(), good.begin() + 6}, "inside its length"},
        {"data cut short", {good.begin(), good.end() - 1}, "past the end"},
        {"256-byte name", std::vector<uint8_t>(300, 'n'), "longer than 255"},
        {"256-byte name with its NUL and a length",
         [] {
             // Everything but the name is well formed here, with a length of 1 and one data byte,
             // so only the name limit can refuse it.
             std::vector<uint8_t> v(256, 'n');
             for (int b : {0, 1, 0, 0, 0, int('Z')}) v.push_back(uint8_t(b));
             return v;
         }(),
         "longer than 255"},
    };
    for (const auto &c : cases) {
        std::vector<LibraryEntry> entries;
        std::string error;
        EXPECT_FALSE(library_walk(c.lib, entries, &error)) << c.what;
        EXPECT_NE(error.find(c.error_part), std::string::npos) << c.what << ": " << error;
    }
    std::vector<LibraryEntry> entries;
    // No bytes at all is a valid library without entries.
    EXPECT_TRUE(library_walk({}, entries, nullptr));
    EXPECT_TRUE(entries.empty());
}
