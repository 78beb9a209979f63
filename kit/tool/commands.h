// The velmora-kit command table. Each command lives in its own cmd_*.cpp and
// registers itself with a static KitCommandRegistrar. One parser reads every
// command's arguments from its table entry: options (--name, --name VALUE or
// --name=VALUE) anywhere, "--" ending them, -h/--help for the command's help;
// an unknown option, a missing value or a number out of range ends the tool
// with status 2 and the usage.
#pragma once

#include "platform/files.h"
#include <cstdint>

#include <string>
#include <string_view>
#include <vector>

struct KitOption {
    const char *name;  // as typed: "--frame"
    const char *value; // the value's name in the help ("N"), null for a flag
    const char *help;
    // A value that must be a whole number from min to max (when min <= max).
    long min = 1, max = 0;
};

// The command line of one command after parsing.
struct KitArgs {
    std::vector<std::string> args; // the arguments that are not options, in order
    std::vector<std::pair<std::string, std::string>> options; // name and value ("" for flags)

    bool has(const char *name) const;
    // The value of the option, or fallback when it was not given.
    std::string value(const char *name, const std::string &fallback = "") const;
    long number(const char *name, long fallback) const;
};

struct KitCommand {
    const char *name;     // as typed: "list", "pack", ...
    const char *synopsis; // what follows the name in the usage: "LIB FILE..."
    const char *summary;  // one line: what it does
    const char *details;  // the help's body: what the arguments are and what it prints
    const char *example;  // one example command line, after "velmora-kit "
    std::vector<KitOption> options;
    int min_args = 0, max_args = 0; // how many arguments; max -1: no limit
    // Runs the command on parsed arguments; returns the exit status.
    int (*run)(const KitArgs &args) = nullptr;
};

struct KitCommandRegistrar {
    explicit KitCommandRegistrar(const KitCommand &command);
};

// Errors, each one line on standard error: "velmora-kit CMD: FILE: reason"
// (kit_error_file) or "velmora-kit CMD: reason" (kit_error).
void kit_error_file(const KitCommand &command, const std::string &file, const std::string &reason);
void kit_error(const KitCommand &command, const std::string &reason);
// A bad command line found by the command itself: the reason and the usage
// on standard error; returns 2, the status to end with.
int kit_usage_error(const KitCommand &command, const std::string &reason);

// The engine's readers print their fatal messages to standard output and end
// the program. While a KitEngineGuard lives, what they print is held back;
// a fatal end becomes one error line on standard error, as
// "velmora-kit CMD: FILE: the message", and status 1. What a reader prints
// without ending the program goes to standard error when the guard ends.
class KitEngineGuard {
  public:
    KitEngineGuard(const KitCommand &command, const std::string &file);
    ~KitEngineGuard();
    KitEngineGuard(const KitEngineGuard &) = delete;
    KitEngineGuard &operator=(const KitEngineGuard &) = delete;
};

// The file name in a member name or a path: what follows the last '/'.
std::string kit_base_name(const std::string &path);
// An output that is the same file as one of the inputs (the same name, or
// the same device and inode through symlinks and hard links) is refused
// before anything is written: the error line is printed and the result is
// true.
bool kit_refuse_output_onto_input(const KitCommand &command, const std::string &out,
                                  const std::vector<std::string> &inputs);

// A whole file read within `limit`, or written through OutputFile (see
// platform/files.h: "-" is standard output; on failure an existing file
// keeps its bytes); on failure the error line is printed ("velmora-kit CMD:
// FILE: reason") and the result is false.
bool kit_tool_read(const KitCommand &command, const std::string &path, std::vector<uint8_t> &bytes,
                   const ReadLimit &limit);
bool kit_tool_write(const KitCommand &command, const std::string &path,
                    const std::vector<uint8_t> &bytes);

struct MODULE;
// The sound kit started offline at `rate` frames a second, without repeat or
// set-up screen, playing the module at `path`; on failure the error line is
// printed ("velmora-kit CMD: FILE: reason") and the result is false.
bool kit_tool_start_replay(const KitCommand &command, const char *path, int rate, MODULE &module);
