// crashdump: prints a dump file the launcher's crash handler wrote (format in src/app/CrashHandler.h).
//
//   crashdump <dump file>
//
// Prints the signal, the fault address, the registers and the backtrace. A frame whose address lies in a file
// mapping of the crashed process is shown with that file and the offset in it, and, when the file is at hand,
// with the function and source line that addr2line gives for it.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Reads a text dump into a Dump, then prints it. ReadDump sorts the lines by section, main prints
// the fields and registers as stored, and PrintFrame matches each backtrace address against the
// mappings to get a file and an offset. For that pair Resolve runs addr2line as a child process,
// which gets this process's environment through environ. Printing starts only after reading has
// ended, because a frame needs the mappings, which may come later in the dump than the backtrace.
extern char** environ;

namespace {

// A mapped address range, half-open: start belongs to it and end does not. The path is empty when
// the map line names none.
struct Mapping {
    uint64_t start = 0;
    uint64_t end = 0;
    uint64_t offset = 0;
    std::string path;
};

struct Dump {
    std::map<std::string, std::string> fields; // "signal", "code", "fault-address", "pid", "program"
    std::vector<std::string> registers;
    std::vector<uint64_t> frames;
    std::vector<Mapping> maps;
    // Set only by the "end" line, so a dump cut short keeps false and main can say so.
    bool complete = false;
};

// stoull stops quietly at the first character that is no hex digit, so the used count must equal
// the length: "7f10" gives 32528, "7f10-" gives nothing. Empty text and values over 64 bits throw,
// and the catch turns that into nothing too.
std::optional<uint64_t> ParseHex(const std::string& text) {
    try {
        size_t used = 0;
        const uint64_t value = std::stoull(text, &used, 16);
        return used == text.size() ? std::optional<uint64_t>(value) : std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<Mapping> ParseMapLine(const std::string& line) {
    std::istringstream in(line);
    std::string range, perms, offset, device, inode, path;
    if (!(in >> range >> perms >> offset >> device >> inode))
        return std::nullopt;
    // Takes the rest of the line, since a path may contain spaces. Without a path the read fails
    // and leaves it empty, which is still a valid mapping.
    std::getline(in >> std::ws, path);
    const size_t dash = range.find('-');
    if (dash == std::string::npos)
        return std::nullopt;
    const auto start = ParseHex(range.substr(0, dash));
    const auto end = ParseHex(range.substr(dash + 1));
    const auto fileOffset = ParseHex(offset);
    if (!start || !end || !fileOffset)
        return std::nullopt;
    return Mapping{*start, *end, *fileOffset, path};
}

// False when the file is no dump of ours.
bool ReadDump(const std::string& path, Dump& dump) {
    std::ifstream in(path);
    std::string line;
    // Searching backwards from position 0 can match only there, so this is a "starts with" test.
    if (!std::getline(in, line) || line.rfind("VUDAZEZORE-CRASH-DUMP ", 0) != 0)
        return false;
    std::string section;
    while (std::getline(in, line)) {
        // "symbols:" has no branch below, so the lines under it are dropped. It must still be
        // recognised here, or they would be taken as part of the section before.
        if (line == "registers:" || line == "backtrace:" || line == "symbols:" || line == "maps:") {
            section = line;
        } else if (line == "end") {
            dump.complete = true;
            break;
        } else if (section.empty()) {
            // Before the first section the lines are "name: value". The split is at the first ":
            // ", so a value may contain another one.
            const size_t colon = line.find(": ");
            if (colon != std::string::npos)
                dump.fields[line.substr(0, colon)] = line.substr(colon + 2);
        } else if (section == "registers:") {
            dump.registers.push_back(line);
        } else if (section == "backtrace:") {
            // Lines without the 0x prefix are skipped. The prefix is cut off, and the rest of the
            // line must be hex to the end.
            if (line.rfind("0x", 0) == 0) {
                if (const auto address = ParseHex(line.substr(2)))
                    dump.frames.push_back(*address);
            }
        } else if (section == "maps:") {
            if (const auto mapping = ParseMapLine(line))
                dump.maps.push_back(*mapping);
        }
    }
    return true;
}

// "function at file:line" from addr2line, or empty when it cannot run or knows nothing.
std::string Resolve(const std::string& file, uint64_t address) {
    if (access(file.c_str(), R_OK) != 0)
        return {};
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", 0, 0);
    char text[32];
    std::snprintf(text, sizeof(text), "0x%llx", static_cast<unsigned long long>(address));
    // argv points into these strings, so they must stay unchanged until the spawn. With -f the
    // function name comes on a line before the location.
    std::vector<std::string> args{"addr2line", "-f", "-C", "-e", file, text};
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int started = posix_spawnp(&pid, "addr2line", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end must go before the read loop: while it is open, read
    // never reports the end of the output and the loop would hang.
    close(pipeFds[1]);
    std::string output;
    char buffer[512];
    // The output is drained before waitpid, because a child blocked on a full pipe would never
    // exit.
    for (ssize_t count; (count = read(pipeFds[0], buffer, sizeof(buffer))) > 0;)
        output.append(buffer, static_cast<size_t>(count));
    close(pipeFds[0]);
    // Checked only now so that both pipe ends are closed on this path too. With no child started,
    // the loop above ended at once.
    if (started != 0)
        return {};
    int status = 0;
    waitpid(pid, &status, 0);
    std::istringstream lines(output);
    std::string function, location;
    std::getline(lines, function);
    std::getline(lines, location);
    // Only a result with both parts unknown is dropped; a known function with an unknown location
    // is still worth showing.
    if (function.empty() || (function == "??" && location.rfind("??", 0) == 0))
        return {};
    return function + " at " + location;
}

void PrintFrame(size_t index, uint64_t address, const std::vector<Mapping>& maps) {
    std::printf("  #%zu 0x%llx", index, static_cast<unsigned long long>(address));
    // A return address points after its call: look the call itself up.
    const uint64_t lookup = index == 0 ? address : address - 1;
    for (const Mapping& mapping : maps) {
        // Skips mappings that don't hold the address, and those without an absolute path, such as
        // "[stack]", which name no file to look in.
        if (lookup < mapping.start || lookup >= mapping.end || mapping.path.empty() || mapping.path[0] != '/')
            continue;
        // For a mapping that starts at 0x7000 with offset 0x1000, the lookup address 0x7234 gives
        // 0x234 + 0x1000 = 0x1234.
        const uint64_t fileAddress = lookup - mapping.start + mapping.offset;
        std::printf(" %s+0x%llx", mapping.path.c_str(), static_cast<unsigned long long>(fileAddress));
        const std::string where = Resolve(mapping.path, fileAddress);
        if (!where.empty())
            std::printf("\n      %s", where.c_str());
        break;
    }
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: crashdump <dump file>\n", stderr);
        return 2;
    }
    Dump dump;
    if (!ReadDump(argv[1], dump)) {
        std::fprintf(stderr, "crashdump: %s is not a crash dump of the launcher\n", argv[1]);
        return 1;
    }
    std::printf("crash dump %s\n", argv[1]);
    // Indexing the map yields an empty string for a field the dump lacks, so an incomplete header
    // still prints.
    std::printf("signal: %s (code %s)\n", dump.fields["signal"].c_str(), dump.fields["code"].c_str());
    std::printf("fault address: %s\n", dump.fields["fault-address"].c_str());
    std::printf("process: %s, program %s\n", dump.fields["pid"].c_str(), dump.fields["program"].c_str());
    std::printf("registers:\n");
    for (const std::string& reg : dump.registers)
        std::printf("  %s\n", reg.c_str());
    std::printf("backtrace:\n");
    for (size_t i = 0; i < dump.frames.size(); ++i)
        PrintFrame(i, dump.frames[i], dump.maps);
    if (!dump.complete)
        std::printf("(the dump ends early: it was cut short while being written)\n");
    return 0;
}
