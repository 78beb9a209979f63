/*
 * Checks opening a library file and finding members in it by name, using small files that the
 * tests assemble in memory and write to disk. The calls go in a fixed order: `library_open`, then
 * `library_find`, which sets `member_length` and leaves `lib.file` at the member's first data
 * byte, then a read from there. Failures end the process, so those cases run in a child whose
 * output and exit status are compared. Every file name is relative and depends on the fixture's
 * change of directory.
 */
#include "engine/library.h"
#include "tests/support/process.h"

#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// One library entry, built byte by byte: name, NUL, 32-bit little-endian
// length, data.
std::string entry(const std::string &name, const std::string &data) {
    std::string e = name;
    e.push_back('\0');
    const uint32_t n = uint32_t(data.size());
    // The cast keeps only the low byte, so the least significant byte goes first: a size of 0x0105
    // is stored as 05 01 00 00.
    for (int i = 0; i < 4; ++i) e.push_back(char(n >> (8 * i)));
    return e + data;
}

// Reads from wherever `lib.file` stands, so it must directly follow a `library_find`; a second
// call would start past the member's data.
std::string read_member(LIBRARY &lib) {
    std::string s(lib.member_length, '\0');
    if (!s.empty()) {
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot
        // be used in a function that returns a string.
        EXPECT_EQ(std::fread(s.data(), 1, s.size(), lib.file), s.size());
    }
    return s;
}

// Library paths must be short, so every test works inside its own
// temporary directory.
class Library : public ::testing::Test {
  protected:
    void SetUp() override {
        char buf[4096];
        ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
        // Saved before the change of directory, since TearDown needs it to get back.
        old_dir_ = buf;
        ASSERT_EQ(chdir(temp_dir().c_str()), 0);
    }
    void TearDown() override { EXPECT_EQ(chdir(old_dir_.c_str()), 0); }
    std::string old_dir_;
};

// The two sides of the name limit: 255 characters and the NUL are still found, one more is a
// failed lookup.
const std::string kLong255(255, 'n');
const std::string kLong256(256, 'n');

} // namespace

TEST_F(Library, FindsMembersByExactName) {
    // Offsets add up the name, 1 byte of NUL, 4 of length and the data of earlier entries. For
    // "b.3ds", the first entry takes 5+1+4+3 = 13 bytes and its own header 5+1+4 = 10, giving 23.
    // The 0xFF literal is split because `\xffb` would be read as one hex escape.
    const struct {
        const char *what;
        std::string lib;
        std::string name;
        std::string data;
        long offset; // of the first data byte
    } cases[] = {
        {"first entry", entry("a.pcx", "AAA") + entry("b.3ds", "BB"), "a.pcx", "AAA", 10},
        {"later entry", entry("a.pcx", "AAA") + entry("b.3ds", "BB"), "b.3ds", "BB", 23},
        {"first of two with one name", entry("x", "one") + entry("x", "two"), "x", "one", 6},
        {"after an empty member", entry("e", "") + entry("f", "F"), "f", "F", 12},
        {"empty member", entry("e", "") + entry("f", "F"), "e", "", 6},
        {"255-byte name", entry("s", "S") + entry(kLong255, "L"), kLong255, "L", 267},
        {"0xFF inside a name",
         entry("a\xff"
               "b",
               "Z"),
         "a\xff"
         "b",
         "Z", 8},
        {"last member ends the file", entry("a", "1") + entry("z", "last"), "z", "last", 13},
    };
    for (const auto &c : cases) {
        write_file("s.sex", c.lib);
        LIBRARY lib;
        library_open(lib, "s.sex");
        library_find(lib, c.name.c_str());
        EXPECT_EQ(lib.member_length, c.data.size()) << c.what;
        // Checked before `read_member`, which moves the file position.
        EXPECT_EQ(std::ftell(lib.file), c.offset) << c.what;
        EXPECT_EQ(read_member(lib), c.data) << c.what;
        library_close(lib);
    }
}

// Every lookup starts again from offset 0, whatever was read before.
TEST_F(Library, LookupsRestartFromTheStart) {
    write_file("s.sex", entry("a", "first") + entry("b", "second"));
    LIBRARY lib;
    library_open(lib, "s.sex");
    library_find(lib, "b");
    EXPECT_EQ(read_member(lib), "second");
    // The file now stands at its end, so a search going on from there would miss "b".
    library_find(lib, "b");
    EXPECT_EQ(read_member(lib), "second");
    library_find(lib, "a");
    EXPECT_EQ(std::fgetc(lib.file), 'f'); // partly read, then looked up again
    library_find(lib, "a");
    EXPECT_EQ(read_member(lib), "first");
    library_close(lib);
}

TEST_F(Library, LengthIsLittleEndian) {
    // 261 bytes, or 0x0105: the two low bytes differ, so a swapped order gives another length.
    // Finding "next" afterwards also depends on skipping exactly this many bytes.
    const std::string data(0x0102 + 3, 'd');
    write_file("s.sex", entry("big", data) + entry("next", "N"));
    LIBRARY lib;
    library_open(lib, "s.sex");
    library_find(lib, "big");
    EXPECT_EQ(lib.member_length, 0x0105u);
    library_find(lib, "next");
    EXPECT_EQ(read_member(lib), "N");
    library_close(lib);
}

// Lookups that fail print "oh no!" and end the program with status 0, and
// a stored name too long for the name buffer is such a failure.
TEST_F(Library, FailedLookupsEndWithOhNo) {
    // In the last case the name "a" is followed by just four bytes, ff ff 78 78, which make a
    // length of 0x7878ffff with no data behind it. In the first 256-byte case "b" does exist, but
    // the long name before it already ends the search.
    const struct {
        const char *what;
        std::string lib;
        std::string name;
    } cases[] = {
        {"empty library", "", "a.pcx"},
        {"absent name", entry("a.pcx", "A") + entry("b.pcx", "B"), "c.pcx"},
        {"case differs", entry("texture.pcx", "T"), "TEXTURE.pcx"},
        {"prefix of a name", entry("texture.pcx", "T"), "texture"},
        {"file ends inside a name", entry("a", "A") + "tru", "trunc"},
        {"256-byte stored name", entry(kLong256, "L") + entry("b", "B"), "b"},
        {"256-byte stored name asked for", entry(kLong256, "L"), kLong256},
        {"length runs past the end", entry("a", "A").substr(0, 2) + "\xff\xff" + "xx", "b"},
    };
    for (const auto &c : cases) {
        write_file("s.sex", c.lib);
        ProcessResult r = run_in_child([&] {
            LIBRARY lib;
            library_open(lib, "s.sex");
            library_find(lib, c.name.c_str());
            // Reached only if the lookup returns; the extra line then breaks the exact comparison
            // of the output.
            std::printf("found\n");
        });
        EXPECT_EQ(r.out, "oh no!\n") << c.what;
        EXPECT_EQ(r.status, 0) << c.what;
    }
}

TEST_F(Library, OpenFailuresNameThePath) {
    write_file("s.sex", entry("a", "A"));
    const std::string name20 = "twenty-chars-long.sx"; // 20 characters: no room for the NUL
    ASSERT_EQ(name20.size(), 20u);
    write_file(name20, entry("a", "A"));
    // Dropping the first character leaves 19, which with the NUL fills `path` exactly. Both files
    // exist, so only the length of the name can make the outcomes differ.
    const std::string name19 = name20.substr(1);
    write_file(name19, entry("a", "A"));

    ProcessResult missing = run_in_child([] {
        LIBRARY lib;
        library_open(lib, "absent.sex");
    });
    EXPECT_EQ(missing.out, "CANNOT open library : absent.sex\n");
    EXPECT_EQ(missing.status, 0);

    // Too long for `path`: refused as it stands instead of being cut.
    ProcessResult too_long = run_in_child([&] {
        LIBRARY lib;
        library_open(lib, name20.c_str());
        std::printf("opened\n");
    });
    EXPECT_EQ(too_long.out, "CANNOT open library : " + name20 + "\n");
    EXPECT_EQ(too_long.status, 0);

    ProcessResult fits = run_in_child([&] {
        LIBRARY lib;
        library_open(lib, name19.c_str());
        library_find(lib, "a");
        // Prints the stored path to show it was kept whole, and the length 1 of the data "A".
        std::printf("%s %u\n", lib.path, lib.member_length);
    });
    EXPECT_EQ(fits.out, name19 + " 1\n");
    EXPECT_EQ(fits.status, 0);

    // The file went away after the open: the lookup's reopen fails.
    ProcessResult gone = run_in_child([] {
        LIBRARY lib;
        library_open(lib, "s.sex");
        // On POSIX this removes just the name, and a handle that is already open would still be
        // readable. The error therefore shows that the lookup opens the file again by its path.
        std::remove("s.sex");
        library_find(lib, "a");
        std::printf("found\n");
    });
    EXPECT_EQ(gone.out, "CANNOT open library : s.sex\n");
    EXPECT_EQ(gone.status, 0);
}
