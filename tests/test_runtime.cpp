// How the real program ends under signals and faults: a capture stopped from
// the terminal or by a signal finishes a shorter valid file; a capture whose
// encoder fails leaves no file and a failure status; the offline modes end
// with any song; the sound set-up screen leaves the terminal as it was on
// every signal that ends the program.
#include "kit/libwrite.h"
#include "kit/pcx_write.h"
#include "kit/xm_write.h"
#include "platform/files.h"
#include "tests/support/folder.h"
#include "tests/support/process.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Far more than any of these runs needs: a run still going then has hung.
constexpr int kDeadlineSeconds = 120;

struct ProgramRun {
    std::string out;           // standard output and error (both the terminal's on a pty)
    std::string err;           // standard error (pipes only)
    int status = -1;           // exit status, or 128 + signal
    long max_rss_kb = 0;       // the child's peak resident memory
    bool hung = false;         // killed at the deadline
    termios before{}, after{}; // the terminal's modes (pty runs)
};

int decode(int st) {
    if (WIFEXITED(st)) return WEXITSTATUS(st);
    if (WIFSIGNALED(st)) return 128 + WTERMSIG(st);
    return -1;
}

// What a test does while the program runs: called with the output so far
// each time more arrives; returns true once it has done its part.
using Driver = std::function<bool(pid_t pid, int terminal, const std::string &out)>;

void child_exec(const std::vector<std::string> &argv, const std::vector<std::string> &env) {
    for (const std::string &e : env) putenv(const_cast<char *>(e.c_str()));
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    std::vector<char *> args;
    for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
}

// Reads fds until they close; calls drive until it returns true. Kills the
// child at the deadline.
void watch(pid_t pid, std::vector<int> fds, std::vector<std::string *> sinks, int terminal,
           const Driver &drive, ProgramRun &r) {
    bool driven = !drive;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(kDeadlineSeconds);
    char buf[65536];
    int open_fds = int(fds.size());
    int st = 0;
    bool reaped = false;
    while (open_fds > 0 || !reaped) {
        if (Clock::now() > deadline) {
            r.hung = true;
            kill(pid, SIGKILL);
            break;
        }
        std::vector<pollfd> p;
        for (int fd : fds)
            if (fd >= 0) p.push_back({fd, POLLIN, 0});
        if (!p.empty())
            poll(p.data(), nfds_t(p.size()), 100);
        else
            usleep(20000);
        for (size_t i = 0; i < fds.size(); ++i) {
            if (fds[i] < 0) continue;
            pollfd q{fds[i], POLLIN, 0};
            if (poll(&q, 1, 0) <= 0) continue;
            const ssize_t k = read(fds[i], buf, sizeof buf);
            if (k > 0) {
                sinks[i]->append(buf, size_t(k));
            } else if (k == 0 || errno != EINTR) {
                // A pty's master reads EIO once the child is gone.
                if (fds[i] != terminal) close(fds[i]);
                fds[i] = -1;
                --open_fds;
            }
        }
        if (!driven) driven = drive(pid, terminal, r.out);
        if (!reaped) {
            rusage ru{};
            if (wait4(pid, &st, WNOHANG, &ru) == pid) {
                reaped = true;
                r.max_rss_kb = ru.ru_maxrss;
            }
        } else if (terminal >= 0) {
            // The test holds the terminal's other side open: read what is
            // left, then stop.
            pollfd q{terminal, POLLIN, 0};
            if (poll(&q, 1, 0) <= 0) break;
        }
    }
    if (!reaped) {
        rusage ru{};
        wait4(pid, &st, 0, &ru);
        r.max_rss_kb = ru.ru_maxrss;
    }
    r.status = decode(st);
}

// The program with pipes for its output and nothing on standard input.
ProgramRun run_piped(const std::vector<std::string> &argv, const std::vector<std::string> &env = {},
                     const Driver &drive = nullptr) {
    ProgramRun r;
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) std::abort();
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        dup2(err[1], 2);
        const int devnull = open("/dev/null", O_RDONLY);
        dup2(devnull, 0);
        for (int fd : {out[0], out[1], err[0], err[1], devnull}) close(fd);
        child_exec(argv, env);
    }
    close(out[1]);
    close(err[1]);
    watch(pid, {out[0], err[0]}, {&r.out, &r.err}, -1, drive, r);
    return r;
}

// The program as the session leader of a pseudo-terminal, which is its
// standard input, output and error; its modes are read before and after.
// With stdin_null, standard input is /dev/null instead (no set-up screen).
ProgramRun run_on_terminal(const std::vector<std::string> &argv,
                           const std::vector<std::string> &env, const Driver &drive,
                           bool stdin_null = false) {
    ProgramRun r;
    int master = -1, slave = -1;
    winsize ws{};
    ws.ws_row = 30;
    ws.ws_col = 100;
    if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) {
        ADD_FAILURE() << "no pseudo-terminal";
        return r;
    }
    tcgetattr(slave, &r.before);
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        setsid();
        ioctl(slave, TIOCSCTTY, 0);
        for (int fd = 0; fd < 3; ++fd) dup2(slave, fd);
        if (stdin_null) dup2(open("/dev/null", O_RDONLY), 0);
        close(slave);
        close(master);
        child_exec(argv, env);
    }
    watch(pid, {master}, {&r.out}, master, drive, r);
    tcgetattr(slave, &r.after);
    close(slave);
    close(master);
    return r;
}

// Video and sound durations of an MP4 (negative when there is no such stream).
struct Durations {
    double video = -1, audio = -1;
};
Durations probe(const std::string &file) {
    ProcessResult p = run_program({"/usr/bin/ffprobe", "-v", "error", "-show_entries",
                                   "stream=codec_type,duration", "-of", "csv=p=0", file});
    Durations d;
    if (p.status != 0) return d;
    const size_t v = p.out.find("video,"), a = p.out.find("audio,");
    if (v != std::string::npos) d.video = std::atof(p.out.c_str() + v + 6);
    if (a != std::string::npos) d.audio = std::atof(p.out.c_str() + a + 6);
    return d;
}

bool exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

std::vector<std::string> capture_args(const std::string &out) {
    return {bin_path("velmora"), "--capture", out, "--fps", "5", "--data", demo_data_path("")};
}

// The show takes 278.64 s; a stopped capture holds less.
constexpr double kShowSeconds = 35 * 7.68 + 5.76 + 4.08;

// A capture at a terminal: Ctrl+C typed (the terminal sends SIGINT to the
// foreground group, ffmpeg's group is not it), SIGTERM and SIGHUP sent to
// the program, Escape typed. Each finishes a valid, shorter file whose sound is as long as
// its picture, says so, and ends with 128 + the signal's number (0 after Escape).
TEST(CaptureStopped, FinishesAValidShorterFile) {
    const struct {
        const char *name;
        std::function<void(pid_t, int)> stop;
        const char *said;
        int status;
    } cases[] = {
        {"Ctrl+C at the terminal",
         [](pid_t, int terminal) { EXPECT_EQ(write(terminal, "\x03", 1), 1); }, "SIGINT",
         128 + SIGINT},
        {"SIGTERM", [](pid_t pid, int) { kill(pid, SIGTERM); }, "SIGTERM", 128 + SIGTERM},
        {"SIGHUP", [](pid_t pid, int) { kill(pid, SIGHUP); }, "SIGHUP", 128 + SIGHUP},
        {"Escape at the terminal",
         [](pid_t, int terminal) { EXPECT_EQ(write(terminal, "\x1b", 1), 1); }, "Escape", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = temp_dir() + "/stopped.mp4";
        ProgramRun r = run_on_terminal(capture_args(out), {"TERM=xterm"},
                                       [&](pid_t pid, int terminal, const std::string &text) {
                                           // Once frames are going to ffmpeg.
                                           if (text.find(" frames ") == std::string::npos)
                                               return false;
                                           c.stop(pid, terminal);
                                           return true;
                                       });
        ASSERT_FALSE(r.hung) << r.out;
        EXPECT_EQ(r.status, c.status) << r.out;
        EXPECT_NE(r.out.find(std::string("stopped by ") + c.said), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("velmora: wrote " + out), std::string::npos) << r.out;
        const Durations d = probe(out);
        EXPECT_GT(d.video, 0.0) << r.out;
        EXPECT_LT(d.video, kShowSeconds - 1);
        EXPECT_NEAR(d.audio, d.video, 0.05);
        // The program left the terminal as it found it.
        EXPECT_EQ(r.after.c_lflag, r.before.c_lflag);
    }
}

// Encoders that fail as a full disk or a broken ffmpeg do, found on PATH in
// place of the real one, and outputs that refuse writes: each run ends with
// a failure status and a message, and whatever stood at FILE (nothing, an
// earlier capture, a symlink to one) is left exactly as it was, with no
// unfinished file beside it.
TEST(CaptureFails, NoFileAndAFailureStatus) {
    const struct {
        const char *name;
        const char *script; // the stand-in ffmpeg; empty: the real one
        const char *output; // empty: a file in a fresh folder
        const char *said;
    } cases[] = {
        {"an ffmpeg that stops reading", "for a; do o=$a; done; : >\"$o\"; exec sleep 600", "",
         "took nothing"},
        {"an ffmpeg that reports a full disk",
         "for a; do o=$a; done; : >\"$o\"; head -c 300000 <&3 >/dev/null; "
         "echo \"$o: No space left on device\" >&2; exec sleep 600",
         "", "No space left on device"},
        {"an ffmpeg that exits", "for a; do o=$a; done; : >\"$o\"; exit 1", "", "ffmpeg"},
        {"an ffmpeg without the encoder, failing before it writes",
         "echo 'Unknown encoder libx264' >&2; exit 1", "", "Unknown encoder"},
        {"a device that refuses writes (one of the test's own)", "", "full", "the capture failed"},
        {"a folder that does not exist", "", "/nonexistent-velmora/x.mp4", "cannot write"},
    };
    const struct {
        const char *what;
        void (*make)(const std::string &dir);
    } before_runs[] = {
        {"nothing at FILE", [](const std::string &) {}},
        {"an earlier capture at FILE",
         [](const std::string &dir) { write_file(dir + "/broken.mp4", "an earlier capture"); }},
        {"a symlink to an earlier capture at FILE",
         [](const std::string &dir) {
             write_file(dir + "/earlier.mp4", "an earlier capture");
             EXPECT_EQ(symlink("earlier.mp4", (dir + "/broken.mp4").c_str()), 0);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto &b : before_runs) {
            if (*c.output && b.make != before_runs[0].make) continue; // a fixed output
            SCOPED_TRACE(b.what);
            const std::string dir = temp_dir();
            std::string out = dir + "/broken.mp4";
            if (c.output == std::string("full")) {
                out = dir + "/full";
                if (!make_full_device(out)) {
                    std::printf("skipped (%s): no device can be made here\n", c.name);
                    continue;
                }
            } else if (*c.output) {
                out = c.output;
            }
            std::vector<std::string> env;
            if (*c.script) {
                write_file(dir + "/ffmpeg", std::string("#!/bin/sh\n") + c.script + "\n");
                chmod((dir + "/ffmpeg").c_str(), 0755);
                env.push_back("PATH=" + dir + ":/usr/bin:/bin");
            }
            b.make(dir);
            const Folder was = snapshot(dir);
            ProgramRun r = run_piped(capture_args(out), env);
            ASSERT_FALSE(r.hung) << r.err;
            EXPECT_EQ(r.status, 1) << r.err;
            EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
            EXPECT_TRUE(snapshot(dir) == was) << describe(snapshot(dir));
        }
    }
}

// A capture over what the user has: an earlier capture is replaced (its
// mode kept), a symlink's target replaced and the link kept, and files
// with the names a writer might have taken for its own are not touched.
// The runs are stopped early by SIGTERM: the video is whole all the same.
TEST(CaptureOutputs, ReplaceOnlyTheFileNamed) {
    const struct {
        const char *what;
        void (*make)(const std::string &dir);
        const char *written; // the file that must hold the video
    } cases[] = {
        {"an earlier capture",
         [](const std::string &dir) {
             write_file(dir + "/o.mp4", "an earlier capture");
             chmod((dir + "/o.mp4").c_str(), 0640);
         },
         "o.mp4"},
        {"a symlink to an earlier capture",
         [](const std::string &dir) {
             mkdir((dir + "/sub").c_str(), 0755);
             write_file(dir + "/sub/earlier.mp4", "an earlier capture");
             EXPECT_EQ(symlink("sub/earlier.mp4", (dir + "/o.mp4").c_str()), 0);
         },
         "sub/earlier.mp4"},
        {"files named as temporary files would be",
         [](const std::string &dir) {
             write_file(dir + "/victim", "named by nobody");
             write_file(dir + "/o.mp4.tmp", "the user's own");
             EXPECT_EQ(symlink("victim", (dir + "/.o.mp4.tmp").c_str()), 0);
         },
         "o.mp4"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = temp_dir();
        c.make(dir);
        const Folder was = snapshot(dir);
        ProgramRun r = run_on_terminal(capture_args(dir + "/o.mp4"), {"TERM=xterm"},
                                       [&](pid_t pid, int, const std::string &text) {
                                           if (text.find(" frames ") == std::string::npos)
                                               return false;
                                           kill(pid, SIGTERM);
                                           return true;
                                       });
        ASSERT_FALSE(r.hung) << r.out;
        EXPECT_EQ(r.status, 128 + SIGTERM) << r.out;
        EXPECT_GT(probe(dir + "/" + c.written).video, 0.0) << r.out;
        // Tagged with the conversion used, so that no player guesses BT.709.
        const ProcessResult tags =
            run_program({"/usr/bin/ffprobe", "-v", "error", "-select_streams", "v", "-show_entries",
                         "stream=color_range,color_space,color_primaries,color_transfer", "-of",
                         "csv=p=0", dir + "/" + c.written});
        EXPECT_EQ(tags.out, "tv,smpte170m,iec61966-2-1,bt709\n");
        Folder now = snapshot(dir);
        Folder want = was;
        ASSERT_EQ(now[c.written].kind, 'f');
        want[c.written].kind = 'f';
        want[c.written].body = now[c.written].body;
        if (!was.count(c.written)) want[c.written].mode = now[c.written].mode;
        EXPECT_TRUE(now == want) << "before:\n" << describe(was) << "after:\n" << describe(now);
    }
}

// The first SIGTERM asks for a clean stop; a second ends the program at once,
// even while it waits on an ffmpeg that takes nothing (it would otherwise
// wait kStallSeconds). An earlier capture at FILE keeps its bytes and no
// unfinished file is left beside it.
TEST(CaptureStopped, ASecondSignalEndsAtOnce) {
    for (const int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(strsignal(sig));
        // The stand-in ffmpeg (in a folder of its own) says when it starts,
        // then reads nothing until velmora is gone.
        const std::string bin = temp_dir(), dir = temp_dir();
        write_file(bin + "/ffmpeg",
                   "#!/bin/sh\nfor a; do o=$a; done; : >\"$o\"; : >\"$0.started\"\n"
                   "while kill -0 $PPID 2>/dev/null; do sleep 0.1; done\n");
        chmod((bin + "/ffmpeg").c_str(), 0755);
        write_file(dir + "/o.mp4", "an earlier capture");
        const Folder was = snapshot(dir);
        Clock::time_point first{}, second{};
        ProgramRun r = run_piped(capture_args(dir + "/o.mp4"), {"PATH=" + bin + ":/usr/bin:/bin"},
                                 [&](pid_t pid, int, const std::string &) {
                                     // Frames are waiting for ffmpeg soon after it starts.
                                     if (first == Clock::time_point{}) {
                                         if (!exists(bin + "/ffmpeg.started")) return false;
                                         usleep(300000);
                                         kill(pid, sig);
                                         first = Clock::now();
                                         return false;
                                     }
                                     if (Clock::now() - first < std::chrono::milliseconds(500))
                                         return false;
                                     kill(pid, sig);
                                     second = Clock::now();
                                     return true;
                                 });
        const double after_second = std::chrono::duration<double>(Clock::now() - second).count();
        ASSERT_FALSE(r.hung) << r.err;
        EXPECT_EQ(r.status, 128 + sig) << r.err;
        EXPECT_LT(after_second, 3.0) << "the stall limit is 5 s";
        EXPECT_TRUE(snapshot(dir) == was) << describe(snapshot(dir));
    }
}

// --capture and --shot never write over the data they read, whatever the
// name they are given for it: one line, status 1, nothing changed.
TEST(OfflineOutputs, TheDataFilesAreRefused) {
    const std::string dir = temp_dir();
    write_file(dir + "/super.sex", read_file(demo_data_path("super.sex")));
    write_file(dir + "/muzo.xm", read_file(demo_data_path("muzo.xm")));
    ASSERT_EQ(symlink("super.sex", (dir + "/link.sex").c_str()), 0);
    ASSERT_EQ(link((dir + "/muzo.xm").c_str(), (dir + "/hard.xm").c_str()), 0);
    const Folder was = snapshot(dir);
    for (const char *name : {"super.sex", "muzo.xm", "link.sex", "hard.xm"}) {
        SCOPED_TRACE(name);
        const std::string out = dir + "/" + name;
        for (const std::vector<std::string> &args :
             {std::vector<std::string>{bin_path("velmora"), "--capture", out, "--data", dir},
              std::vector<std::string>{bin_path("velmora"), "--shot", "0", out, "--data", dir}}) {
            SCOPED_TRACE(args[1]);
            ProgramRun r = run_piped(args);
            EXPECT_EQ(r.status, 1) << r.err;
            EXPECT_NE(r.err.find(args[1] + " " + out + " is the data file "), std::string::npos)
                << r.err;
            EXPECT_TRUE(snapshot(dir) == was) << describe(snapshot(dir));
        }
    }
}

// Data files that never end or are far larger than a module can be: each
// run ends with the demo's own message for that file, at once and with
// little memory.
TEST(OfflineOutputs, DataThatNeverEndsIsRefused) {
    const std::string huge = temp_dir() + "/huge.xm";
    write_file(huge, "Extended Module: a module of 100 MiB, nearly all holes");
    ASSERT_EQ(truncate(huge.c_str(), 100 << 20), 0);
    const struct {
        const char *what;
        std::string library, module;
        const char *said; // the demo's own message
    } cases[] = {
        {"the library is /dev/zero", "/dev/zero", demo_data_path("muzo.xm"),
         "CANNOT open library : super.sex"},
        {"the module is /dev/zero", demo_data_path("super.sex"), "/dev/zero",
         "[IMS ERROR]: could not load"},
        {"the module is larger than any module", demo_data_path("super.sex"), huge,
         "[IMS ERROR]: could not load"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = temp_dir();
        ASSERT_EQ(symlink(c.library.c_str(), (dir + "/super.sex").c_str()), 0);
        ASSERT_EQ(symlink(c.module.c_str(), (dir + "/muzo.xm").c_str()), 0);
        ProgramRun r =
            run_piped(bounded({bin_path("velmora"), "--shot", "0", dir + "/o.png", "--data", dir}));
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE((r.out + r.err).find(c.said), std::string::npos) << r.out << r.err;
        EXPECT_NE(r.err.find("--shot wrote nothing"), std::string::npos) << r.err;
        EXPECT_LT(r.max_rss_kb, 400 * 1024);
        std::printf("%s: peak %ld KiB\n", c.what, r.max_rss_kb);
    }
}

// A user's library whose intro.pcx is 320 x 200: the show goes on as it
// reads, with one warning that names the picture, its size and its plane's.
TEST(OfflineOutputs, APictureOfTheWrongSizeIsNamedOnce) {
    std::vector<uint8_t> lib;
    ASSERT_TRUE(read_file_bytes(demo_data_path("super.sex"), lib, kLibraryLimit, nullptr));
    std::vector<LibraryEntry> entries;
    ASSERT_TRUE(library_walk(lib, entries, nullptr));
    struct Member {
        std::string name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Member> members;
    const std::vector<uint8_t> grey(320 * 200 * 3, 128);
    for (const LibraryEntry &e : entries)
        members.push_back(
            {e.name, e.name == "intro.pcx"
                         ? pcx_write_rgb(320, 200, grey.data())
                         : std::vector<uint8_t>(lib.begin() + long(e.offset),
                                                lib.begin() + long(e.offset + e.length))});
    std::vector<uint8_t> changed;
    ASSERT_TRUE(library_build(members, changed, nullptr));
    const std::string dir = temp_dir();
    ASSERT_TRUE(write_file_bytes(dir + "/super.sex", changed, nullptr));
    ASSERT_EQ(symlink(demo_data_path("muzo.xm").c_str(), (dir + "/muzo.xm").c_str()), 0);
    ProgramRun r = run_piped({bin_path("velmora"), "--shot", "1", dir + "/o.png", "--data", dir});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string warning = "velmora: warning: intro.pcx is 320 x 200 with 320 bytes per line, "
                                "its plane is 400 x 300\n";
    EXPECT_NE(r.err.find(warning), std::string::npos) << r.err;
    size_t warnings = 0;
    for (size_t at = r.err.find("warning"); at != std::string::npos;
         at = r.err.find("warning", at + 1))
        ++warnings;
    EXPECT_EQ(warnings, 1u) << r.err;
}

// --shot writes as every output does: a symlink's target replaced, the
// names of temporary files left alone; a failure gives the system's reason.
TEST(OfflineOutputs, ShotOutputs) {
    const std::string dir = temp_dir();
    write_file(dir + "/earlier.png", "an earlier picture");
    ASSERT_EQ(symlink("earlier.png", (dir + "/o.png").c_str()), 0);
    write_file(dir + "/victim", "named by nobody");
    ASSERT_EQ(symlink("victim", (dir + "/o.png.tmp").c_str()), 0);
    const std::vector<std::string> shot = {bin_path("velmora"), "--shot", "0", "", "--data",
                                           demo_data_path("")};
    std::vector<std::string> args = shot;
    args[3] = dir + "/o.png";
    ProgramRun r = run_piped(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir + "/earlier.png").rfind("\x89PNG", 0), 0u);
    EXPECT_EQ(read_file(dir + "/victim"), "named by nobody");
    EXPECT_EQ(snapshot(dir).size(), 4u) << describe(snapshot(dir));
    const std::string full = temp_dir() + "/full";
    const struct {
        std::string out, said;
    } failures[] = {
        {full, "No space left on device"},
        {"/nonexistent-velmora/o.png", "No such file or directory"},
    };
    const bool have_full = make_full_device(full);
    for (const auto &f : failures) {
        if (f.out == full && !have_full) continue; // only root may make the device
        args[3] = f.out;
        r = run_piped(args);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("velmora: cannot write " + f.out + ": " + f.said + "\n"),
                  std::string::npos)
            << r.err;
    }
}

// A module written for the test: `orders` entries of one short pattern
// each, a note on the first row, the last pattern optionally jumping back.
std::string write_module(const std::string &dir, int orders, int jump_to) {
    XmModule m;
    m.channels = 2;
    XmInstrument ins;
    ins.name = "tone";
    ins.sample.data.resize(2000);
    for (size_t i = 0; i < ins.sample.data.size(); ++i)
        ins.sample.data[i] = int16_t((i % 100) < 50 ? 3000 : -3000);
    ins.sample.loop = XmLoop::forward;
    ins.sample.loop_start = 0;
    ins.sample.loop_length = 2000;
    m.instruments = {ins};
    for (int o = 0; o < orders; ++o) {
        XmPattern p(16, 2);
        p.at(0, 0) = {xm_note(4, o % 12), 1, xm_volume(40), 0, 0};
        if (o == orders - 1 && jump_to >= 0) p.at(15, 1) = {0, 0, 0, 0x0B, uint8_t(jump_to)};
        m.patterns.push_back(p);
        m.orders.push_back(uint8_t(o));
    }
    const std::vector<uint8_t> bytes = xm_write(m);
    write_file(dir + "/muzo.xm", std::string(bytes.begin(), bytes.end()));
    link_demo_library(dir);
    return dir;
}

// Offline modes render the song once: with a song of one order, or one that
// jumps back before order 37, they end when the module does and say so;
// their memory stays that of a short run.
TEST(OfflineModes, EndWithTheSong) {
    const struct {
        const char *name;
        int orders, jump_to;
        const char *said;
    } songs[] = {
        {"one order", 1, -1, "the module ended at order 0, before order 37"},
        {"a jump back", 3, 1, "the module ended at order 2, before order 37"},
    };
    for (const auto &song : songs) {
        const std::string dir = write_module(temp_dir(), song.orders, song.jump_to);
        const struct {
            const char *mode;
            std::vector<std::string> args;
            int status;
        } modes[] = {
            {"--bench", {"--bench", "--fps", "30"}, 0},
            {"--capture", {"--capture", dir + "/song.mp4", "--fps", "5"}, 0},
            {"--shot past the end", {"--shot", "600", dir + "/late.png"}, 1},
        };
        for (const auto &mode : modes) {
            SCOPED_TRACE(std::string(song.name) + ", " + mode.mode);
            std::vector<std::string> argv = {bin_path("velmora"), "--data", dir};
            argv.insert(argv.end(), mode.args.begin(), mode.args.end());
            ProgramRun r = run_piped(argv);
            ASSERT_FALSE(r.hung) << r.err;
            EXPECT_EQ(r.status, mode.status) << r.err;
            EXPECT_NE(r.err.find(song.said), std::string::npos) << r.err;
            // The planes of the show and the libraries (and a sanitizer's
            // shadow memory): well under 600 MB.
            EXPECT_LT(r.max_rss_kb, 600 * 1024);
        }
        // The capture holds the song once, its sound as long as its picture.
        const Durations d = probe(dir + "/song.mp4");
        EXPECT_NEAR(d.video, song.orders * 16 * 6 * 2.5 / 125, 0.5) << song.name;
        EXPECT_NEAR(d.audio, d.video, 0.05) << song.name;
        EXPECT_FALSE(exists(dir + "/late.png"));
    }
}

// A still renders up to its time, which takes a while: on a terminal it
// shows its progress, then writes the picture.
TEST(OfflineModes, ShotShowsProgressOnATerminal) {
    const std::string png = temp_dir() + "/still.png";
    ProgramRun r = run_on_terminal(
        {bin_path("velmora"), "--shot", "3", png, "--fps", "30", "--data", demo_data_path("")},
        {"TERM=xterm"}, nullptr, true);
    ASSERT_FALSE(r.hung) << r.out;
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find(" frames "), std::string::npos) << r.out;
    EXPECT_TRUE(exists(png));
}

// Missing data: the demo's own message and status stay, and a second line
// says where the program looked and how to point it elsewhere. An offline
// mode then ends with a failure status and says it wrote nothing.
TEST(MissingData, SaysWhereItLooked) {
    const std::string empty = temp_dir();
    ProgramRun live = run_piped({bin_path("velmora"), "--no-sound", "--data", empty});
    EXPECT_EQ(live.status, 0);
    EXPECT_NE(live.out.find("[IMS ERROR]: could not open\r\n"), std::string::npos) << live.out;
    EXPECT_NE(live.err.find("not found in " + empty), std::string::npos) << live.err;
    EXPECT_NE(live.err.find("--data DIR"), std::string::npos) << live.err;

    const std::string out = empty + "/none.mp4";
    ProgramRun offline =
        run_piped({bin_path("velmora"), "--capture", out, "--fps", "5", "--data", empty});
    EXPECT_EQ(offline.status, 1) << offline.err;
    EXPECT_NE(offline.out.find("[IMS ERROR]: could not open"), std::string::npos);
    EXPECT_NE(offline.err.find("--capture wrote nothing"), std::string::npos) << offline.err;
    EXPECT_FALSE(exists(out));

    // From a working directory without the data and no --data: every folder
    // searched is named, the one beside an installed tree's bin/ too (the
    // program copied into such a tree of its own).
    const std::string tree = temp_dir();
    ASSERT_EQ(mkdir((tree + "/" VELMORA_INSTALL_BINDIR).c_str(), 0755), 0);
    const std::string copy = tree + "/" VELMORA_INSTALL_BINDIR "/velmora";
    write_file(copy, read_file(bin_path("velmora")));
    chmod(copy.c_str(), 0755);
    for (const std::string &program : {bin_path("velmora"), copy}) {
        SCOPED_TRACE(program);
        ProcessResult here = run_program({program, "--bench"}, "", empty);
        EXPECT_EQ(here.status, 1) << here.err;
        std::string searched = "not found in the working directory (" + empty + ")";
        if (program == copy) searched += ", " + tree + "/" VELMORA_INSTALL_DATADIR;
        searched += std::string(" nor ") + VELMORA_DATA_DIR + ";";
        EXPECT_NE(here.err.find(searched), std::string::npos) << here.err;
    }
}

// The sound set-up screen (shown on a first run, with no saved settings) on
// a terminal: every signal that ends the program there leaves the terminal's
// modes as they were, and the exit status tells the signal.
TEST(SetupScreenSignals, TerminalRestoredAndStatusTrue) {
    for (int sig : {SIGQUIT, SIGHUP, SIGABRT, SIGINT, SIGTERM, SIGSEGV}) {
        SCOPED_TRACE(strsignal(sig));
        const std::string config = temp_dir();
        ProgramRun r =
            run_on_terminal({bin_path("velmora"), "--data", demo_data_path("")},
                            {"TERM=xterm", "XDG_CONFIG_HOME=" + config, "SDL_VIDEODRIVER=dummy"},
                            [&](pid_t pid, int, const std::string &text) {
                                if (text.find("sound set-up") == std::string::npos) return false;
                                kill(pid, sig);
                                return true;
                            });
        ASSERT_FALSE(r.hung) << r.out;
        ASSERT_NE(r.out.find("sound set-up"), std::string::npos) << r.out;
        EXPECT_EQ(r.status, 128 + sig) << r.out;
        EXPECT_EQ(r.after.c_iflag, r.before.c_iflag);
        EXPECT_EQ(r.after.c_oflag, r.before.c_oflag);
        EXPECT_EQ(r.after.c_lflag, r.before.c_lflag);
        EXPECT_EQ(r.after.c_cflag, r.before.c_cflag);
        EXPECT_EQ(0, std::memcmp(r.after.c_cc, r.before.c_cc, sizeof r.before.c_cc));
    }
}

// A window's show stopped by SIGTERM or Ctrl+C ends as on Escape, status 0,
// whether the set-up screen came first (a first run on a terminal) or not.
TEST(WindowedShowSignals, SameWithAndWithoutTheSetupScreen) {
    const std::vector<std::string> env = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy",
                                          "TERM=xterm"};
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(strsignal(sig));
        // Without the screen: standard input is not the terminal.
        ProgramRun plain = run_on_terminal(
            {bin_path("velmora"), "--data", demo_data_path("")}, env,
            [&](pid_t pid, int, const std::string &text) {
                if (text.find("loading heavy memory") == std::string::npos) return false;
                kill(pid, sig);
                return true;
            },
            true);
        ASSERT_FALSE(plain.hung);
        EXPECT_EQ(plain.status, 0) << plain.out << plain.err;

        // With the screen: confirmed with Enter, the signal once it is gone.
        std::vector<std::string> with_config = env;
        with_config.push_back("XDG_CONFIG_HOME=" + temp_dir());
        int step = 0;
        ProgramRun screen = run_on_terminal(
            {bin_path("velmora"), "--data", demo_data_path("")}, with_config,
            [&](pid_t pid, int terminal, const std::string &text) {
                if (step == 0 && text.find("sound set-up") != std::string::npos) {
                    EXPECT_EQ(write(terminal, "\r", 1), 1);
                    step = 1;
                }
                if (step == 1 && text.find("loading heavy memory") != std::string::npos &&
                    text.find("\x1b[?1049l") != std::string::npos) {
                    kill(pid, sig);
                    return true;
                }
                return false;
            });
        ASSERT_FALSE(screen.hung) << screen.out;
        EXPECT_EQ(screen.status, 0) << screen.out;
        EXPECT_EQ(screen.after.c_lflag, screen.before.c_lflag);
    }
}

} // namespace

// scripts/run, in a tree of its own whose set-up, build and demo only say
// what they were given: the demo's own --data and --capture come after the
// user's arguments only where those give none of their own.
TEST(ScriptsRun, GivesItsDefaultsOnlyWhereTheUserGaveNone) {
    const std::string root = temp_dir(), here = temp_dir();
    ASSERT_EQ(mkdir((root + "/scripts").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((root + "/build").c_str(), 0755), 0);
    write_file(root + "/scripts/run", read_file(std::string(VELMORA_SOURCE_DIR) + "/scripts/run"));
    write_file(root + "/scripts/setup", "#!/bin/sh\n");
    write_file(root + "/scripts/build", "#!/bin/sh\n");
    write_file(root + "/build/velmora", "#!/bin/sh\necho \"velmora $*\"\n");
    for (const char *f : {"/scripts/run", "/scripts/setup", "/scripts/build", "/build/velmora"})
        chmod((root + f).c_str(), 0755);
    const std::string data = "--data " + root + "/build/data";
    const std::string capture = "--capture " + here + "/velmora.mp4";
    const struct {
        std::vector<std::string> args;
        bool display;
        std::string given; // what the demo is given
    } cases[] = {
        {{}, false, data + " " + capture},
        {{"640"}, false, "640 " + data + " " + capture},
        {{"--data", "mine", "--shot", "12", "a.png"}, false, "--data mine --shot 12 a.png"},
        {{"--capture", "mine.mp4"}, false, "--capture mine.mp4 " + data},
        {{"--data=mine"}, false, "--data=mine " + capture},
        {{"--bench"}, false, "--bench " + data},
        {{"--data", "mine"}, true, "--data mine"},
        {{"--scale", "2"}, true, "--scale 2 " + data},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        std::vector<std::string> argv = {"/bin/bash", root + "/scripts/run"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const ProcessResult r = run_program_env(
            argv, {{"DISPLAY", c.display ? ":99" : nullptr}, {"WAYLAND_DISPLAY", nullptr}}, "",
            here);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("velmora " + c.given + "\n"), std::string::npos) << r.out;
    }
}
