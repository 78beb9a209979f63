// velmora-kit: the asset tool. Parses each command's arguments from its
// table entry and dispatches to the commands of cmd_*.cpp.
#include "kit/tool/commands.h"

#include "engine/error.h"
#include "music/soundkit.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::vector<KitCommand> &table() {
    static std::vector<KitCommand> commands;
    return commands;
}

void print_overview(FILE *out) {
    std::fputs("usage: velmora-kit COMMAND [ARGS...]\n\ncommands:\n", out);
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
        if (options_done || a.size() < 2 || a[0] != '-') {
            out.args.push_back(a);
            continue;
        }
        if (a == "--") {
            options_done = true;
            continue;
        }
        const size_t eq = a.find('=');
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
            value = argv[++i];
        } else {
            return usage_error(c, name + " wants a value (" + o->value + ")");
        }
        long n = 0;
        if (o->value && o->min <= o->max && (!whole_number(value, n) || n < o->min || n > o->max))
            return usage_error(c, name + " wants a whole number from " + std::to_string(o->min) +
                                      " to " + std::to_string(o->max) + ", not '" + value + "'");
        out.options.push_back({name, value});
    }
    const int n = int(out.args.size());
    if (n < c.min_args) return usage_error(c, n == 0 ? "missing arguments" : "too few arguments");
    if (c.max_args >= 0 && n > c.max_args)
        return usage_error(c, "unexpected argument '" + out.args[size_t(c.max_args)] + "'");
    return 0;
}

// The engine guard's state: standard output while it is held back, and the
// file that holds what the readers printed.
struct HeldOutput {
    const KitCommand *command = nullptr;
    std::string file;
    int saved = -1;
    FILE *held = nullptr;
};
HeldOutput g_held;

// Gives standard output back and returns what was printed meanwhile.
std::string release_held() {
    std::string text;
    if (g_held.saved < 0) return text;
    std::fflush(stdout);
    dup2(g_held.saved, STDOUT_FILENO);
    close(g_held.saved);
    g_held.saved = -1;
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
    std::string text = release_held();
    const std::string header = "[RUVOZA ENGINE ERROR]:\n";
    if (text.compare(0, header.size(), header) == 0) text.erase(0, header.size());
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    for (char &ch : text)
        if (ch == '\n') ch = ' ';
    kit_error_file(*g_held.command, g_held.file, text.empty() ? "cannot be read" : text);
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
    std::fflush(stdout);
    g_held.command = &command;
    g_held.file = file;
    g_held.held = std::tmpfile();
    if (!g_held.held) return;
    g_held.saved = dup(STDOUT_FILENO);
    if (g_held.saved < 0 || dup2(fileno(g_held.held), STDOUT_FILENO) < 0) {
        std::fclose(g_held.held);
        g_held.held = nullptr;
        g_held.saved = -1;
        return;
    }
    set_fatal_exit_hook(engine_fatal);
}

KitEngineGuard::~KitEngineGuard() {
    set_fatal_exit_hook(nullptr);
    const std::string text = release_held();
    if (!text.empty()) std::fputs(text.c_str(), stderr);
}

std::string kit_base_name(const std::string &path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool kit_same_file(const std::string &a, const std::string &b) {
    struct stat sa, sb;
    if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool kit_tool_read(const KitCommand &command, const std::string &path,
                   std::vector<uint8_t> &bytes) {
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) {
        kit_error_file(command, path, std::strerror(errno));
        return false;
    }
    struct stat st;
    if (fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
        std::fclose(f);
        kit_error_file(command, path, "is a directory");
        return false;
    }
    bytes.clear();
    char buf[65536];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
        bytes.insert(bytes.end(), buf, buf + n);
    const bool failed = std::ferror(f);
    const int err = errno;
    std::fclose(f);
    if (failed) kit_error_file(command, path, std::string("cannot be read: ") + std::strerror(err));
    return !failed;
}

bool kit_tool_write(const KitCommand &command, const std::string &path,
                    const std::vector<uint8_t> &bytes) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) {
        kit_error_file(command, path, std::strerror(errno));
        return false;
    }
    const bool wrote =
        bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    int err = errno;
    const bool closed = std::fclose(f) == 0;
    if (!closed && wrote) err = errno;
    if (wrote && closed) return true;
    std::remove(path.c_str());
    kit_error_file(command, path, std::string("cannot be written: ") + std::strerror(err));
    return false;
}

int main(int argc, char **argv) {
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
        KitArgs args;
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
    params.device = SOUNDKIT_DEVICE_OFFLINE;
    params.mixing_rate = rate;
    params.repeat = false;
    params.setup_screen = SOUNDKIT_SETUP_NEVER;
    soundkit_init(params);
    sbinfile file;
    if (!soundkit_file_open(file, path, SOUNDKIT_READ)) {
        kit_error_file(command, path, std::strerror(errno));
        return false;
    }
    if (soundkit_load_xm(module, file) != 0) {
        kit_error_file(command, path, "not a readable XM module");
        return false;
    }
    soundkit_file_close(file);
    if (!soundkit_upload(module) || !soundkit_play(module)) {
        kit_error_file(command, path, "could not start replay");
        return false;
    }
    return true;
}
