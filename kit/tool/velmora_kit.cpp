// velmora-kit: the asset tool. Parses each command's arguments from its
// table entry and dispatches to the commands of cmd_*.cpp.
#include "kit/tool/commands.h"

#include "engine/error.h"
#include "music/soundkit.h"
#include "platform/files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Collects the commands that register themselves during static initialisation, then picks one by
// name in main, checks its command line against its entry and runs it. The rest is what commands
// share: error lines, whole-file reads and writes, the start of an offline replay, and a guard
// that diverts standard output while engine readers run. The guard's state is global because the
// fatal hook is handed nothing but a status.
std::vector<KitCommand> &table() {
    // Built on the first call, so a registrar in another source file can add its entry whatever
    // order the files are initialised in.
    static std::vector<KitCommand> commands;
    return commands;
}

void print_overview(FILE *out) {
    std::fputs("usage: velmora-kit COMMAND [ARGS...]\n\ncommands:\n", out);
    // Sorted as a copy, because registration order depends on the order in which the source files
    // are initialised.
    std::vector<KitCommand> sorted = table();
    std::sort(sorted.begin(), sorted.end(), [](const KitCommand &a, const KitCommand &b) {
        return std::strcmp(a.name, b.name) < 0;
    });
    for (const KitCommand &c : sorted) std::fprintf(out, "  %-14s %s\n", c.name, c.summary);
    std::fputs("\nvelmora-kit COMMAND --help shows one command's arguments, options and an "
               "example.\nvelmora-kit --version prints the version.\n",
               out);
}

std::string usage_line(const KitCommand &c) {
    std::string line = std::string("usage: velmora-kit ") + c.name;
    if (*c.synopsis) line += std::string(" ") + c.synopsis;
    if (!c.options.empty()) line += " [options]";
    return line;
}

std::string option_left(const KitOption &o) {
    return o.value ? std::string(o.name) + " " + o.value : std::string(o.name);
}

void print_help(const KitCommand &c) {
    std::printf("%s\n%s\n\n%s\n\noptions:\n", usage_line(c).c_str(), c.summary, c.details);
    for (const KitOption &o : c.options) {
        std::string help = o.help;
        // The default range, 1 to 0, is empty and means the value is free text; a range of 0 to
        // 1000000 adds \" (0 to 1000000)\" to the help.
        if (o.min <= o.max)
            help += " (" + std::to_string(o.min) + " to " + std::to_string(o.max) + ")";
        std::printf("  %-18s %s\n", option_left(o).c_str(), help.c_str());
    }
    std::printf("  %-18s %s\n\nexample:\n  velmora-kit %s\n", "-h, --help", "show this help",
                c.example);
}

// A bad command line: the reason, the usage, status 2.
int usage_error(const KitCommand &c, const std::string &reason) {
    std::fprintf(stderr, "velmora-kit %s: %s\n%s\n(velmora-kit %s --help says more)\n", c.name,
                 reason.c_str(), usage_line(c).c_str(), c.name);
    return 2;
}

// Accepts what strtol reads in base 10, leading blanks and a sign included, but refuses an empty
// text, trailing characters as in 12x, and values that overflow a long. On failure out keeps its
// old value, which KitArgs::number relies on for its fallback.
bool whole_number(const std::string &text, long &out) {
    errno = 0;
    char *end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (errno || end == text.c_str() || *end) return false;
    out = v;
    return true;
}

// Parses argv (argv[0] is the command's name); 0 when it is good, else the
// exit status, the error already printed.
int parse(const KitCommand &c, int argc, char **argv, KitArgs &out) {
    bool options_done = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // A lone - has size 1 and so is an ordinary argument, which lets it stand for standard
        // output; -- has size 2 and goes on to the test below.
        if (options_done || a.size() < 2 || a[0] != '-') {
            out.args.push_back(a);
            continue;
        }
        if (a == "--") {
            options_done = true;
            continue;
        }
        const size_t eq = a.find('=');
        // For --frame=40 eq is 7, so the name is --frame and the value 40; without an = the whole
        // word is the name.
        const std::string name = a.substr(0, eq);
        const KitOption *o = nullptr;
        for (const KitOption &k : c.options)
            if (name == k.name) o = &k;
        if (!o) return usage_error(c, "unknown option '" + name + "'");
        std::string value;
        if (!o->value) {
            if (eq != std::string::npos) return usage_error(c, name + " takes no value");
        } else if (eq != std::string::npos) {
            value = a.substr(eq + 1);
        } else if (i + 1 < argc) {
            // The next word is taken whatever it looks like, so in --frame -5 the -5 is the value
            // and fails the range check rather than being looked up as an option.
            value = argv[++i];
        } else {
            return usage_error(c, name + " wants a value (" + o->value + ")");
        }
        long n = 0;
        // whole_number has to run before the comparisons, since it fills n; flags and free-text
        // values skip the check.
        if (o->value && o->min <= o->max && (!whole_number(value, n) || n < o->min || n > o->max))
            return usage_error(c, name + " wants a whole number from " + std::to_string(o->min) +
                                      " to " + std::to_string(o->max) + ", not '" + value + "'");
        out.options.push_back({name, value});
    }
    const int n = int(out.args.size());
    if (n < c.min_args) return usage_error(c, n == 0 ? "missing arguments" : "too few arguments");
    // A negative max_args means no limit. Otherwise the first surplus argument is named: with a
    // limit of 2 that is args[2].
    if (c.max_args >= 0 && n > c.max_args)
        return usage_error(c, "unexpected argument '" + out.args[size_t(c.max_args)] + "'");
    return 0;
}

// The engine guard's state: standard output while it is held back, and the
// file that holds what the readers printed.
struct HeldOutput {
    // Only the address is kept, so the command entry must outlive the guard.
    const KitCommand *command = nullptr;
    std::string file;
    // The descriptor of the real standard output, or -1 when nothing is held back; release_held
    // tests this.
    int saved = -1;
    FILE *held = nullptr;
};
// There is one such state for the whole program, so guards must not overlap.
HeldOutput g_held;

// Gives standard output back and returns what was printed meanwhile.
std::string release_held() {
    std::string text;
    // Makes a second call, or one after a guard that could not be set up, return an empty text.
    if (g_held.saved < 0) return text;
    // Text still buffered in stdout belongs to the held file, so it has to be flushed before the
    // descriptor is switched back.
    std::fflush(stdout);
    dup2(g_held.saved, STDOUT_FILENO);
    close(g_held.saved);
    g_held.saved = -1;
    // The duplicated descriptor shares its file position with this stream, which stands after the
    // last byte written; reading has to start from the front.
    std::rewind(g_held.held);
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, g_held.held)) > 0;) text.append(buf, n);
    std::fclose(g_held.held);
    g_held.held = nullptr;
    return text;
}

// The engine's fatal end: its message (without the header line) as one
// error line, and status 1 whatever status the demo would end with.
void engine_fatal(int) {
    // Standard output is restored and the held text fetched first, as the message is built from
    // that text.
    std::string text = release_held();
    const std::string header = "[RUVOZA ENGINE ERROR]:\n";
    if (text.compare(0, header.size(), header) == 0) text.erase(0, header.size());
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    for (char &ch : text)
        if (ch == '\n') ch = ' ';
    kit_error_file(*g_held.command, g_held.file, text.empty() ? "cannot be read" : text);
    // _Exit runs no destructors, the guard's included, and needn't flush streams, so the error
    // line is flushed by hand.
    std::fflush(stderr);
    std::_Exit(1);
}

} // namespace

bool KitArgs::has(const char *name) const {
    for (const auto &o : options)
        if (o.first == name) return true;
    return false;
}

std::string KitArgs::value(const char *name, const std::string &fallback) const {
    std::string v = fallback;
    for (const auto &o : options) // the last one given counts
        if (o.first == name) v = o.second;
    return v;
}

// Starts from the fallback and overwrites it only when the option was given and parses. If it was
// given twice, as in --frame 3 --frame 7, the result is 7.
long KitArgs::number(const char *name, long fallback) const {
    const std::string v = value(name);
    long n = fallback;
    if (has(name)) whole_number(v, n);
    return n;
}

KitCommandRegistrar::KitCommandRegistrar(const KitCommand &command) { table().push_back(command); }

void kit_error_file(const KitCommand &command, const std::string &file, const std::string &reason) {
    std::fprintf(stderr, "velmora-kit %s: %s: %s\n", command.name, file.c_str(), reason.c_str());
}

int kit_usage_error(const KitCommand &command, const std::string &reason) {
    return usage_error(command, reason);
}

void kit_error(const KitCommand &command, const std::string &reason) {
    std::fprintf(stderr, "velmora-kit %s: %s\n", command.name, reason.c_str());
}

KitEngineGuard::KitEngineGuard(const KitCommand &command, const std::string &file) {
    // Anything printed before the guard must reach the real standard output, not the held file.
    std::fflush(stdout);
    g_held.command = &command;
    g_held.file = file;
    g_held.held = std::tmpfile();
    // If output can't be held back, the guard leaves saved at -1 and sets no hook, and the command
    // runs on with ordinary output.
    if (!g_held.held) return;
    g_held.saved = dup(STDOUT_FILENO);
    if (g_held.saved < 0 || dup2(fileno(g_held.held), STDOUT_FILENO) < 0) {
        std::fclose(g_held.held);
        g_held.held = nullptr;
        g_held.saved = -1;
        return;
    }
    // Set last, since engine_fatal needs the command, the file name and the held output in place.
    set_fatal_exit_hook(engine_fatal);
}

KitEngineGuard::~KitEngineGuard() {
    // The hook goes first, so that no fatal end can reach engine_fatal once the held output is
    // released.
    set_fatal_exit_hook(nullptr);
    const std::string text = release_held();
    if (!text.empty()) std::fputs(text.c_str(), stderr);
}

std::string kit_base_name(const std::string &path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool kit_refuse_output_onto_input(const KitCommand &command, const std::string &out,
                                  const std::vector<std::string> &inputs) {
    // Equal names are caught even without same_file, which covers different names for one file;
    // the message tells the two cases apart.
    for (const std::string &in : inputs)
        if (out == in || same_file(out, in)) {
            kit_error_file(command, out,
                           in == out ? "is also an input; nothing written"
                                     : "is the same file as the input " + in + "; nothing written");
            return true;
        }
    return false;
}

bool kit_tool_read(const KitCommand &command, const std::string &path, std::vector<uint8_t> &bytes,
                   const ReadLimit &limit) {
    std::string error;
    if (read_file_bytes(path, bytes, limit, &error)) return true;
    kit_error_file(command, path, error);
    return false;
}

bool kit_tool_write(const KitCommand &command, const std::string &path,
                    const std::vector<uint8_t> &bytes) {
    std::string error;
    if (write_file_bytes(path, bytes, &error)) return true;
    kit_error_file(command, path, "cannot be written: " + error);
    return false;
}

namespace {
// Whose allocation failed, for the one line that says so.
const char *g_command = nullptr;

// A new handler that returns would make operator new try again without end, so this one ends the
// program. Until a command is chosen g_command is null and the line begins with velmora-kit alone.
void kit_out_of_memory() {
    std::fprintf(stderr, "velmora-kit%s%s: out of memory\n", g_command ? " " : "",
                 g_command ? g_command : "");
    std::fflush(stderr);
    std::_Exit(1);
}
} // namespace

int main(int argc, char **argv) {
    // Every failed allocation ends the same way: one line, status 1.
    std::set_new_handler(kit_out_of_memory);
    // A missing command is an error, so the overview goes to standard error with status 2; when
    // asked for, it goes to standard output with status 0.
    if (argc < 2) {
        print_overview(stderr);
        return 2;
    }
    if (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h") ||
        !std::strcmp(argv[1], "help")) {
        print_overview(stdout);
        return 0;
    }
    if (!std::strcmp(argv[1], "--version")) {
        std::printf("velmora-kit %s\n", VELMORA_VERSION);
        return 0;
    }
    for (const KitCommand &c : table()) {
        if (std::strcmp(c.name, argv[1]) != 0) continue;
        // Help wins wherever it stands among the options.
        for (int i = 2; i < argc && std::strcmp(argv[i], "--") != 0; ++i)
            if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
                print_help(c);
                return 0;
            }
        g_command = c.name;
        KitArgs args;
        // Shifted by one so that parse sees the command's name as argv[0]. A nonzero status means
        // the error has already been printed.
        if (const int status = parse(c, argc - 1, argv + 1, args)) return status;
        return c.run(args);
    }
    std::fprintf(stderr, "velmora-kit: unknown command '%s'\n", argv[1]);
    print_overview(stderr);
    return 2;
}

bool kit_tool_start_replay(const KitCommand &command, const char *path, int rate, MODULE &module) {
    SOUNDKIT_PARAMS params;
    soundkit_fill_defaults(params);
    // Offline, the caller pulls the sound itself through soundkit_offline_render; with repeat off
    // the song can come to an end, which the timeline loop of xminfo waits for.
    params.device = SOUNDKIT_DEVICE_OFFLINE;
    params.mixing_rate = rate;
    params.repeat = false;
    params.setup_screen = SOUNDKIT_SETUP_NEVER;
    soundkit_init(params);
    // The module is read whole first, within what a module can need, and
    // the kit's reader then reads it from memory.
    std::vector<uint8_t> bytes;
    if (!kit_tool_read(command, path, bytes, kModuleLimit)) return false;
    sbinfile file;
    // The stream reads straight from bytes, which must stay alive and unchanged until the file is
    // closed. An empty file gets no stream and is reported as unreadable.
    file.handle = bytes.empty() ? nullptr : fmemopen(bytes.data(), bytes.size(), "rb");
    if (!file.handle || soundkit_load_xm(module, file) != 0) {
        kit_error_file(command, path, "not a readable XM module");
        return false;
    }
    soundkit_file_close(file);
    // The module must be loaded before it is uploaded, and uploaded before it is played; the ||
    // keeps play from running after a failed upload.
    if (!soundkit_upload(module) || !soundkit_play(module)) {
        kit_error_file(command, path, "could not start replay");
        return false;
    }
    return true;
}
