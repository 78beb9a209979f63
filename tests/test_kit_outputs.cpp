// What velmora-kit writes, reads and prints, run as the real program against
// the files a user or a hostile file brings: an output never costs a file
// the command line did not name, an output that is an input is refused, a
// read is bounded by what its kind of file can need, and bytes from files
// reach the terminal escaped.
#include "engine/library.h"
#include "kit/libwrite.h"
#include "kit/xm_write.h"
#include "tests/support/folder.h"
#include "tests/support/process.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace {

mode_t new_file_mode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

ProcessResult kit(const std::vector<std::string> &args) {
    // Every run is bounded: an unbounded read would otherwise run until
    // memory is gone.
    std::vector<std::string> argv = {bin_path("velmora-kit")};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_program(bounded(argv));
}

// The kit under a file-size limit of 512 bytes, with SIGXFSZ ignored: every
// write past it fails with EFBIG, as on a full disk.
ProcessResult kit_on_full_disk(const std::vector<std::string> &args) {
    std::vector<std::string> argv = {
        "/bin/sh", "-c", "ulimit -f 1; trap '' XFSZ; exec \"$0\" \"$@\"", bin_path("velmora-kit")};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_program(argv);
}

size_t lines_of(const std::string &text) {
    size_t n = 0;
    for (char c : text) n += c == '\n';
    return n;
}

// The commands that write one file, each from inputs outside the folder
// under test.
struct Writer {
    const char *name;
    std::vector<std::string> (*args)(const std::string &out);
};

std::string picture_png() {
    static const std::string path = [] {
        const std::string p = temp_dir() + "/stol.png";
        run_program({bin_path("velmora-kit"), "pcx2png", demo_member_file("stol.pcx"), p});
        return p;
    }();
    return path;
}

const Writer kWriters[] = {
    {"extract",
     [](const std::string &out) -> std::vector<std::string> {
         return {"extract", demo_data_path("super.sex"), "stol.pcx", out};
     }},
    {"pcx2png",
     [](const std::string &out) -> std::vector<std::string> {
         return {"pcx2png", demo_member_file("stol.pcx"), out};
     }},
    {"png2pcx",
     [](const std::string &out) -> std::vector<std::string> {
         return {"png2pcx", picture_png(), out};
     }},
    {"pack",
     [](const std::string &out) -> std::vector<std::string> {
         return {"pack", "--force", "-o", out, demo_member_file("stol.pcx")};
     }},
    {"render3ds",
     [](const std::string &out) -> std::vector<std::string> {
         return {"render3ds", demo_member_file("vag.3ds"), out};
     }},
};

// What stands at the output's place before a run, and what must hold after.
struct Target {
    const char *what;
    // Makes what is there before; false when this machine cannot (the test
    // then says so and goes on).
    bool (*prepare)(const std::string &dir);
    const char *out; // relative to the folder, or absolute
    bool full_disk;
    int status;
    const char *written; // the file that must hold the new bytes ("" none)
    const char *said;    // part of the error line (failures)
};

bool nothing(const std::string &) { return true; }
bool old_file(const std::string &dir) {
    write_file(dir + "/o", "the user's earlier file");
    return chmod((dir + "/o").c_str(), 0640) == 0;
}
bool link_to_old_file(const std::string &dir) {
    mkdir((dir + "/sub").c_str(), 0755);
    write_file(dir + "/sub/target", "the file the link points to");
    return symlink("sub/target", (dir + "/o").c_str()) == 0;
}
bool dangling_link(const std::string &dir) {
    mkdir((dir + "/sub").c_str(), 0755);
    return symlink("sub/new", (dir + "/o").c_str()) == 0;
}
bool temp_names_taken(const std::string &dir) {
    // The names a writer might have chosen for its temporary file, one a
    // symlink to a file nobody named.
    write_file(dir + "/o", "old");
    write_file(dir + "/o.tmp", "the user's own o.tmp");
    write_file(dir + "/victim", "named by nobody");
    return symlink("victim", (dir + "/o.new").c_str()) == 0 &&
           symlink("victim", (dir + "/.o.tmp").c_str()) == 0;
}
bool device_node(const std::string &dir) { return make_null_device(dir + "/o"); }
bool full_device_node(const std::string &dir) { return make_full_device(dir + "/o"); }
bool link_to_full_device(const std::string &dir) {
    return make_full_device(dir + "/full") && symlink("full", (dir + "/o").c_str()) == 0;
}

const Target kTargets[] = {
    {"a new file", nothing, "o", false, 0, "o", ""},
    {"an existing file (its mode kept)", old_file, "o", false, 0, "o", ""},
    {"a symlink to a file: the target replaced, the link kept", link_to_old_file, "o", false, 0,
     "sub/target", ""},
    {"a dangling symlink: its target made", dangling_link, "o", false, 0, "sub/new", ""},
    {"the names of temporary files taken", temp_names_taken, "o", false, 0, "o", ""},
    {"a null device", device_node, "o", false, 0, "", ""},
    {"standard output", nothing, "-", false, 0, "", ""},
    {"a full device", full_device_node, "o", false, 1, "", "No space left on device"},
    {"a symlink to a full device", link_to_full_device, "o", false, 1, "",
     "No space left on device"},
    {"a new file on a full disk", nothing, "o", true, 1, "", "File too large"},
    {"an existing file on a full disk", old_file, "o", true, 1, "", "File too large"},
    {"a symlink to a file on a full disk", link_to_old_file, "o", true, 1, "", "File too large"},
};

} // namespace

// Every writing command against every kind of output: the new bytes land
// only in the file named (a symlink's target), everything else in the
// folder keeps its kind, mode and bytes, a device is written and never
// replaced, and a failure leaves an existing file as it was.
TEST(KitOutputs, NothingButTheNamedFileChanges) {
    for (const Writer &w : kWriters) {
        SCOPED_TRACE(w.name);
        const std::string ref_path = temp_dir() + "/reference";
        const ProcessResult ref = kit(w.args(ref_path));
        ASSERT_EQ(ref.status, 0) << ref.err;
        const std::string bytes = read_file(ref_path);
        ASSERT_GT(bytes.size(), 512u) << "larger than the full disk's limit";
        for (const Target &t : kTargets) {
            SCOPED_TRACE(t.what);
            const std::string dir = temp_dir();
            if (!t.prepare(dir)) {
                std::printf("skipped (%s): this machine cannot make it\n", t.what);
                continue;
            }
            const Folder before = snapshot(dir);
            const std::string out = t.out[0] == '/' || t.out == std::string("-")
                                        ? std::string(t.out)
                                        : dir + "/" + t.out;
            const ProcessResult r = t.full_disk ? kit_on_full_disk(w.args(out)) : kit(w.args(out));
            EXPECT_EQ(r.status, t.status) << r.err;
            Folder want = before;
            if (*t.written) {
                FolderEntry &n = want[t.written];
                const bool existed = n.kind == 'f';
                n.kind = 'f';
                n.body = bytes;
                if (!existed) n.mode = new_file_mode();
            }
            const Folder after = snapshot(dir);
            EXPECT_TRUE(after == want) << "before:\n"
                                       << describe(before) << "after:\n"
                                       << describe(after);
            if (t.status == 0) {
                EXPECT_EQ(r.err, "");
                EXPECT_TRUE(r.out == (t.out == std::string("-") ? bytes : ""))
                    << r.out.size() << " bytes on standard output";
            } else {
                EXPECT_EQ(lines_of(r.err), 1u) << r.err;
                EXPECT_NE(r.err.find(std::string("velmora-kit ") + w.name + ": " + out + ": "),
                          std::string::npos)
                    << r.err;
                EXPECT_NE(r.err.find(t.said), std::string::npos) << r.err;
            }
        }
    }
}

// A file replaced keeps its owner and mode where the user may give them (as
// root), as a file written in place would.
TEST(KitOutputs, AReplacedFileKeepsItsOwner) {
    const std::string out = temp_dir() + "/o.pcx";
    write_file(out, "another user's picture");
    if (chown(out.c_str(), 4321, 4321) != 0) GTEST_SKIP() << "only root may give a file away";
    ASSERT_EQ(chmod(out.c_str(), 0604), 0);
    const ProcessResult r = kit({"extract", demo_data_path("super.sex"), "stol.pcx", out});
    ASSERT_EQ(r.status, 0) << r.err;
    struct stat st;
    ASSERT_EQ(stat(out.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 4321u);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    EXPECT_EQ(read_file(out), read_file(demo_member_file("stol.pcx")));
}

// An output that is one of the command's inputs, by its name, through a
// symlink, a hard link or another spelling of its path, is refused with one
// line before anything is written.
TEST(KitOutputs, AnOutputOntoAnInputIsRefused) {
    const struct {
        const char *name;
        std::string source; // copied into the folder as "input"
        std::vector<std::string> (*args)(const std::string &in, const std::string &out);
    } commands[] = {
        {"extract", demo_data_path("super.sex"),
         [](const std::string &in, const std::string &out) -> std::vector<std::string> {
             return {"extract", in, "stol.pcx", out};
         }},
        {"pcx2png", demo_member_file("stol.pcx"),
         [](const std::string &in, const std::string &out) -> std::vector<std::string> {
             return {"pcx2png", in, out};
         }},
        {"png2pcx", picture_png(),
         [](const std::string &in, const std::string &out) -> std::vector<std::string> {
             return {"png2pcx", in, out};
         }},
        {"render3ds", demo_member_file("vag.3ds"),
         [](const std::string &in, const std::string &out) -> std::vector<std::string> {
             return {"render3ds", in, out};
         }},
        {"pack", demo_member_file("stol.pcx"),
         [](const std::string &in, const std::string &out) -> std::vector<std::string> {
             return {"pack", "--force", "-o", out, in};
         }},
        {"measure-music", demo_data_path("muzo.xm"),
         [](const std::string &in, const std::string &out) -> std::vector<std::string> {
             return {"measure-music", in, "--wav", out};
         }},
    };
    const struct {
        const char *what;
        const char *out;
        bool (*make)(const std::string &dir);
    } spellings[] = {
        {"its own name", "input", [](const std::string &) { return true; }},
        {"another spelling of its path", "./input", [](const std::string &) { return true; }},
        {"a symlink to it", "link",
         [](const std::string &dir) { return symlink("input", (dir + "/link").c_str()) == 0; }},
        {"a hard link to it", "hard",
         [](const std::string &dir) {
             return link((dir + "/input").c_str(), (dir + "/hard").c_str()) == 0;
         }},
    };
    for (const auto &c : commands) {
        SCOPED_TRACE(c.name);
        for (const auto &s : spellings) {
            SCOPED_TRACE(s.what);
            const std::string dir = temp_dir();
            write_file(dir + "/input", read_file(c.source));
            ASSERT_TRUE(s.make(dir));
            const Folder before = snapshot(dir);
            const ProcessResult r = kit(c.args(dir + "/input", dir + "/" + s.out));
            EXPECT_EQ(r.status, 1) << r.err;
            EXPECT_EQ(lines_of(r.err), 1u) << r.err;
            EXPECT_NE(r.err.find(dir + "/" + s.out + ": is "), std::string::npos) << r.err;
            EXPECT_TRUE(snapshot(dir) == before) << describe(snapshot(dir));
        }
    }
}

namespace {

uint32_t crc32_of(const std::string &bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
        crc ^= b;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

std::string be32(uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }

std::string png_chunk(const std::string &type, const std::string &data) {
    return be32(uint32_t(data.size())) + type + data + be32(crc32_of(type + data));
}

// A PNG whose header declares width x height RGB pixels, with a few bytes
// of image data: small on disk, huge once decoded.
std::string declared_png(uint32_t width, uint32_t height) {
    const std::string ihdr = be32(width) + be32(height) + std::string("\x08\x02\x00\x00\x00", 5);
    const std::string idat("\x78\x9c\x63\x60\x00\x00\x00\x02\x00\x01", 10);
    return "\x89PNG\r\n\x1a\n" + png_chunk("IHDR", ihdr) + png_chunk("IDAT", idat) +
           png_chunk("IEND", "");
}

// A PCX header declaring width x height pixels of three planes, and no data.
std::string declared_pcx(int width, int height) {
    std::string h(128, '\0');
    h[0] = 10, h[1] = 5, h[2] = 1, h[3] = 8;
    const auto put16 = [&](size_t at, int v) {
        h[at] = char(v & 0xFF);
        h[at + 1] = char((v >> 8) & 0xFF);
    };
    put16(8, width - 1);
    put16(10, height - 1);
    h[65] = 3;
    put16(66, width);
    return h;
}

} // namespace

// Inputs no command can need whole, and pictures whose headers declare
// gigabytes: each is refused with one line that says why, with the peak
// memory bounded (a few hundred MiB under the sanitizers, against gigabytes
// read or allocated without the bounds).
TEST(KitInputs, ReadsAreBoundedByWhatTheFormatCanNeed) {
    const std::string dir = temp_dir();
    write_file(dir + "/huge.png", declared_png(32768, 32768));
    write_file(dir + "/thin.png", declared_png(8000, 8000));
    write_file(dir + "/huge.pcx", declared_pcx(65535, 65535));
    const std::string out = dir + "/out";
    const struct {
        std::vector<std::string> args;
        std::string file;
        const char *said;
    } cases[] = {
        {{"list", "/dev/zero"},
         "/dev/zero",
         "larger than 64 MiB, more than a data library can need"},
        {{"check", "/dev/zero"}, "/dev/zero", "more than a data library can need"},
        {{"extract", "/dev/zero", "x", out}, "/dev/zero", "more than a data library can need"},
        {{"pack", "-o", out, "/dev/zero"}, "/dev/zero", "more than a data library can need"},
        {{"xminfo", "/dev/zero"}, "/dev/zero", "larger than 64 MiB, more than a module can need"},
        {{"measure-music", "/dev/zero"}, "/dev/zero", "more than a module can need"},
        {{"png2pcx", "/dev/zero", out}, "/dev/zero", "more than a picture can need"},
        {{"png2pcx", dir + "/huge.png", out},
         dir + "/huge.png",
         "32768 x 32768 pixels, more than the 67108864 a picture may have here"},
        {{"png2pcx", dir + "/thin.png", out},
         dir + "/thin.png",
         "declares 8000 x 8000 pixels, more than its"},
        {{"pcx2png", dir + "/huge.pcx", out},
         dir + "/huge.pcx",
         "declares 65535 x 65535 pixels, more than the 67108864"},
        {{"list", dir}, dir, "is a directory"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const ProcessResult r = kit(c.args);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind("velmora-kit " + c.args[0] + ": " + c.file + ": ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        EXPECT_EQ(lines_of(r.err), 1u) << r.err;
        EXPECT_LT(r.max_rss_kb, 512 * 1024) << "peak memory in KiB";
        std::printf("%s: peak %ld KiB\n", testing::PrintToString(c.args).c_str(), r.max_rss_kb);
        EXPECT_NE(access(out.c_str(), F_OK), 0) << "nothing written";
    }
}

// Names in a library and other bytes from files reach the terminal escaped:
// no escape code, newline or carriage return of a file is printed as it is.
TEST(KitInputs, BytesFromFilesArePrintedEscaped) {
    const std::string dir = temp_dir();
    const struct {
        std::string name, shown;
    } names[] = {
        {"a\x1b[31mred\x1b[0m", "a\\x1b[31mred\\x1b[0m"},
        {"new\nline", "new\\x0aline"},
        {"cr\rret", "cr\\x0dret"},
        {"back\\slash", "back\\\\slash"},
        {"high\xe9\x9b", "high\\xe9\\x9b"},
        {"plain.pcx", "plain.pcx"},
    };
    std::string lib, want;
    for (const auto &n : names) {
        lib += n.name + std::string("\0\x01\0\0\0Z", 6);
        want += n.shown + "\t1\n";
    }
    write_file(dir + "/odd.sex", lib);
    const ProcessResult listed = kit({"list", dir + "/odd.sex"});
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.out, want);

    // A module's title, and a module listed as if it were a library.
    XmModule m;
    m.name = "song\x1b]0;owned\x07";
    m.channels = 2;
    m.patterns.push_back(XmPattern(16, 2));
    m.orders.push_back(0);
    const std::vector<uint8_t> xm = xm_write(m);
    write_file(dir + "/odd.xm", std::string(xm.begin(), xm.end()));
    const ProcessResult info = kit({"xminfo", dir + "/odd.xm"});
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("title: song\\x1b]0;owned\\x07"), std::string::npos) << info.out;
    const ProcessResult binary = kit({"list", dir + "/odd.xm"});
    for (const ProcessResult *r : {&listed, &info, &binary})
        for (const char ch : r->out + r->err) {
            const unsigned char c = static_cast<unsigned char>(ch);
            EXPECT_TRUE(c == '\n' || c == '\t' || (c >= 0x20 && c < 0x7F)) << int(c);
        }
}

// One limit for member names: what the demo's reader takes (255 bytes), list
// and check take, and a name one byte longer is refused by both.
TEST(KitInputs, ListTakesTheNamesTheDemoTakes) {
    const std::string dir = temp_dir();
    for (const size_t length : {size_t(255), size_t(256)}) {
        SCOPED_TRACE(length);
        const std::string name(length, 'n');
        const std::string entry("\0\x01\0\0\0Z", 6);
        write_file(dir + "/long.sex", "first" + entry + name + entry);
        const ProcessResult listed = kit({"list", dir + "/long.sex"});
        const ProcessResult found = run_in_child([&] {
            if (chdir(dir.c_str()) != 0) return;
            LIBRARY lib;
            library_open(lib, "long.sex");
            library_find(lib, name.c_str());
            std::printf("found\n");
        });
        const bool demo_takes = found.out == "found\n";
        EXPECT_EQ(demo_takes, length == 255) << found.out;
        EXPECT_EQ(listed.status, demo_takes ? 0 : 1) << listed.err;
        if (demo_takes) {
            EXPECT_EQ(listed.out, "first\t1\n" + name + "\t1\n");
        } else {
            EXPECT_EQ(listed.out, "first\t1\n");
            EXPECT_NE(listed.err.find("name longer than 255 bytes"), std::string::npos)
                << listed.err;
        }
    }
}

// An allocation that fails ends the kit with one line and status 1, not an
// uncaught exception (a library of 60 MB under a 100 MB address space).
TEST(KitInputs, AnAllocationThatFailsIsOneLine) {
    if (kUnderAddressSanitizer)
        GTEST_SKIP() << "AddressSanitizer needs more address space than the limit leaves";
    const std::string lib = temp_dir() + "/big.sex";
    write_file(lib, std::string(60u << 20, '\0'));
    const ProcessResult r = run_program({"/bin/sh", "-c", "ulimit -v 100000; exec \"$0\" \"$@\"",
                                         bin_path("velmora-kit"), "list", lib});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "velmora-kit list: out of memory\n");
}
