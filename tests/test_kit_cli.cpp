// velmora-kit's command lines, errors and pack's care for its inputs, run as
// the real program.
#include "tests/support/process.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// Runs the real program and judges each run by its exit status, standard output, standard error
// and the files it leaves. kit() puts the program's path in front of the arguments, and a test
// that passes its temp_dir() as cwd can use bare names such as a.pcx in its command lines. Most
// checks are rows of a table walked by one loop. The statuses expected are 0 for success, 2 for a
// command line that is refused, and 1 for a well-formed command that fails on its files.
ProcessResult kit(const std::vector<std::string> &args, const std::string &cwd = "") {
    std::vector<std::string> argv = {bin_path("velmora-kit")};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_program(argv, "", cwd);
}

// True for a directory as well as a file, which the check for make-assets' "out" relies on.
// Whatever makes stat() fail counts as absent.
bool exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Matches may overlap, because the search resumes one character after the last hit: "aa" is found
// twice in "aaa".
size_t count_of(const std::string &text, const std::string &part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Kept by hand and compared with nothing, so a new command gets its help checked only once it is
// added here.
const char *const kCommands[] = {"check",   "contact-sheet", "dump3ds", "extract",
                                 "list",    "make-assets",   "pack",    "pcx2png",
                                 "png2pcx", "render3ds",     "xminfo"};

TEST(KitCommandLine, EveryCommandHasAFullHelp) {
    for (const char *cmd : kCommands) {
        // The expectations below do not name the command, so the trace is what tells which one
        // failed.
        SCOPED_TRACE(cmd);
        for (const char *help : {"--help", "-h"}) {
            const ProcessResult r = kit({cmd, help});
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.err, "");
            // rfind() with position 0 can match only at the very start, so a result of 0 means
            // "begins with" and anything else gives npos.
            EXPECT_EQ(r.out.rfind(std::string("usage: velmora-kit ") + cmd, 0), 0u) << r.out;
            EXPECT_NE(r.out.find("options:\n"), std::string::npos) << r.out;
            // The space after the command makes the example show at least one argument, and keeps
            // a longer command name from matching.
            EXPECT_NE(r.out.find(std::string("example:\n  velmora-kit ") + cmd + " "),
                      std::string::npos)
                << r.out;
        }
        // The overview lists it.
        EXPECT_NE(kit({"--help"}).out.find(std::string("  ") + cmd + " "), std::string::npos);
    }
    const ProcessResult v = kit({"--version"});
    EXPECT_EQ(v.status, 0);
    // The whole output is compared, so the version line must stand alone. The test and the program
    // have to be built with the same VELMORA_VERSION.
    EXPECT_EQ(v.out, std::string("velmora-kit ") + VELMORA_VERSION + "\n");
}

// A bad command line ends with its reason and the usage, status 2, nothing
// on standard output and nothing written.
TEST(KitCommandLine, BadCommandLinesAreRefusedWithStatusTwo) {
    const std::string dir = temp_dir();
    // Real demo files, so that a row using them can be refused only for its options and not for a
    // missing input.
    const std::string pcx = demo_member_file("stol.pcx");
    const std::string scene = demo_member_file("vag.3ds");
    // args[0] must be the command, since the expected message is built from it. Names such as
    // a.sex and a.xm are not created here: status 2 rather than 1 shows that the command line is
    // judged before any file is opened.
    const struct {
        std::vector<std::string> args;
        const char *reason;
    } cases[] = {
        {{"pcx2png", pcx, "o.png", "--indeces"}, "unknown option '--indeces'"},
        {{"pcx2png", pcx, "o.png", "--indices=1"}, "--indices takes no value"},
        {{"render3ds", scene, "o.png", "--frame", "-5"},
         "--frame wants a whole number from 0 to 1000000, not '-5'"},
        {{"render3ds", scene, "o.png", "--frame=x"},
         "--frame wants a whole number from 0 to 1000000, not 'x'"},
        {{"render3ds", scene, "o.png", "--frame"}, "--frame wants a value (N)"},
        {{"xminfo", "--row", "a.xm"}, "unknown option '--row'"},
        {{"make-assets", "out", "--loose=yes"}, "--loose takes no value"},
        {{"make-assets"}, "missing arguments"},
        {{"make-assets", "a", "b"}, "unexpected argument 'b'"},
        {{"list"}, "missing arguments"},
        {{"list", "a.sex", "b.sex"}, "unexpected argument 'b.sex'"},
        {{"extract", "a.sex", "m"}, "too few arguments"},
        {{"pack"}, "missing arguments"},
        {{"pack", "o.sex"}, "no files to pack"},
        {{"pack", "o.sex", pcx, "-o"}, "-o wants a value (LIB)"},
        {{"pack", "--forse", "o.sex", pcx}, "unknown option '--forse'"},
        {{"check", "-x", "a.sex"}, "unknown option '-x'"},
        {{"dump3ds"}, "missing arguments"},
        {{"contact-sheet", "a.png", "b.png"}, "unexpected argument 'b.png'"},
        {{"png2pcx", "a.png"}, "too few arguments"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const ProcessResult r = kit(c.args, dir);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        const std::string cmd = c.args[0];
        // The newline after the reason is part of the prefix, so extra words on that first line
        // fail too. The usage may follow anywhere after it.
        EXPECT_EQ(r.err.rfind("velmora-kit " + cmd + ": " + c.reason + "\n", 0), 0u) << r.err;
        EXPECT_NE(r.err.find("usage: velmora-kit " + cmd), std::string::npos) << r.err;
    }
    // Nothing was written, not even a file named like the option.
    for (const char *f : {"o.png", "--indeces", "o.sex", "out"})
        EXPECT_FALSE(exists(dir + "/" + f));
    // After "--" a word that looks like an option is an argument.
    const ProcessResult dashed = kit({"pcx2png", "--", pcx, "--indeces"}, dir);
    // This run has to come after the loop above, because it creates the very file whose absence
    // was just checked.
    EXPECT_EQ(dashed.status, 0) << dashed.err;
    EXPECT_TRUE(exists(dir + "/--indeces"));
}

// pack writes a library only where none of its inputs is, and replaces an
// existing file only with --force.
TEST(KitPack, NeverOverwritesAnInput) {
    const std::string dir = temp_dir();
    // The picture's bytes are kept to compare with after every refusal. The other input is three
    // bytes long, which gives the 3 in the listings below.
    const std::string a = read_file(demo_member_file("stol.pcx"));
    write_file(dir + "/a.pcx", a);
    write_file(dir + "/b.pcx", "bee");
    // Without -o the first path is the library and the rest are inputs; with -o every path is an
    // input. The last two rows pass --force, so the existence check cannot be what stops them, and
    // the third needs ./a.pcx and a.pcx to be recognised as one file.
    const struct {
        const char *what;
        std::vector<std::string> args;
        int status;
        const char *err_has;
    } refused[] = {
        {"two pictures: the first is an existing file",
         {"pack", "a.pcx", "b.pcx"},
         1,
         "velmora-kit pack: a.pcx: exists already; --force replaces it"},
        {"forced, but the library is a member",
         {"pack", "--force", "-o", "a.pcx", "a.pcx", "b.pcx"},
         1,
         "velmora-kit pack: a.pcx: is also one of the files to pack"},
        {"the same file by another path",
         {"pack", "--force", "./a.pcx", "b.pcx", "a.pcx"},
         1,
         "velmora-kit pack: ./a.pcx: is also one of the files to pack"},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.what);
        const ProcessResult r = kit(c.args, dir);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err.rfind(c.err_has, 0), 0u) << r.err;
        // Both inputs are read back after each row, since the rows share one directory and damage
        // from one would spoil the next.
        EXPECT_EQ(read_file(dir + "/a.pcx"), a);
        EXPECT_EQ(read_file(dir + "/b.pcx"), "bee");
    }
    // list prints name, tab, size and newline for each member, in the order packed.
    const std::string listed = "a.pcx\t" + std::to_string(a.size()) + "\nb.pcx\t3\n";
    // Fatal on failure, because every step below needs lib.sex.
    ASSERT_EQ(kit({"pack", "-o", "lib.sex", "a.pcx", "b.pcx"}, dir).status, 0);
    EXPECT_EQ(kit({"list", "lib.sex"}, dir).out, listed);
    // Again without --force: refused, the library kept.
    const ProcessResult again = kit({"pack", "lib.sex", "b.pcx"}, dir);
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.err, "velmora-kit pack: lib.sex: exists already; --force replaces it\n");
    // The refused command named b.pcx alone, so a listing that still shows both members proves the
    // old library was kept.
    EXPECT_EQ(kit({"list", "lib.sex"}, dir).out, listed);
    // With it, replaced.
    EXPECT_EQ(kit({"pack", "lib.sex", "b.pcx", "--force"}, dir).status, 0);
    // One member left means the library was replaced, not added to.
    EXPECT_EQ(kit({"list", "lib.sex"}, dir).out, "b.pcx\t3\n");
}

// Every error is one line on standard error that names its file once;
// standard output holds nothing (no half JSON, no raw member names).
TEST(KitErrors, OneLineNamingTheFileOnce) {
    const std::string dir = temp_dir();
    // The length is passed because the text holds zero bytes; without it the string would end
    // after three bytes instead of 16.
    write_file(dir + "/broken.3ds", std::string("MM\x10\0\0\0xxxxxxxxxx", 16));
    write_file(dir + "/text.txt", "hello\nworld\n");
    // Also needs its explicit length of 7. It has to read as a library, or extract would stop
    // before reaching "no member 'x'".
    write_file(dir + "/one.sex", std::string("m\0\x01\0\0\0Z", 7));
    const std::string pcx = demo_member_file("stol.pcx");
    // file is the path the message must blame, which is not always the first one given: an output
    // that cannot be written, or for pack the missing input.
    const struct {
        std::vector<std::string> args;
        std::string file;
        const char *reason;
    } cases[] = {
        {{"dump3ds", dir + "/broken.3ds"}, dir + "/broken.3ds", "A .3ds chunk has a bad length."},
        {{"dump3ds", dir + "/none.3ds"}, dir + "/none.3ds", "Could not open file."},
        {{"render3ds", dir + "/broken.3ds", dir + "/o.png"},
         dir + "/broken.3ds",
         "A .3ds chunk has a bad length."},
        {{"pcx2png", dir + "/broken.3ds", dir + "/o.png"},
         dir + "/broken.3ds",
         "This is not a pcx file."},
        {{"pcx2png", dir + "/none.pcx", dir + "/o.png"},
         dir + "/none.pcx",
         "No such file or directory"},
        {{"pcx2png", pcx, dir + "/no/dir/o.png"},
         dir + "/no/dir/o.png",
         "cannot be written: No such file or directory"},
        {{"list", pcx}, pcx, "not a data library"},
        {{"list", dir + "/text.txt"}, dir + "/text.txt", "not a data library"},
        {{"list", dir + "/none.sex"}, dir + "/none.sex", "No such file or directory"},
        {{"list", dir}, dir, "is a directory"},
        {{"extract", dir + "/one.sex", "x", dir + "/o"}, dir + "/one.sex", "no member 'x'"},
        {{"check", dir + "/none.sex"}, dir + "/none.sex", "No such file or directory"},
        {{"pack", dir + "/o.sex", dir + "/none.pcx"},
         dir + "/none.pcx",
         "No such file or directory"},
        {{"png2pcx", pcx, dir + "/o.pcx"}, pcx, "not a PNG file"},
        {{"xminfo", dir + "/none.xm"}, dir + "/none.xm", "No such file or directory"},
        {{"xminfo", dir + "/text.txt"}, dir + "/text.txt", "not a readable XM module"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const ProcessResult r = kit(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        // Comparing the whole text, not a prefix, is what proves there is one line and no usage
        // after it.
        EXPECT_EQ(r.err, "velmora-kit " + c.args[0] + ": " + c.file + ": " + c.reason + "\n");
        EXPECT_EQ(count_of(r.err, c.file), 1u);
    }
    // These are the outputs the failing rows asked for; none may be left behind, even empty.
    for (const char *f : {"o.png", "o", "o.sex", "o.pcx"}) EXPECT_FALSE(exists(dir + "/" + f)) << f;
}

} // namespace
