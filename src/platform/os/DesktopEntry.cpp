/*
 * Turns a link into desktop entry text and back. Two layers of escaping apply to Exec: the target
 * is first quoted as a command word, then the whole line is escaped like other string values, and
 * reading undoes them in the opposite order. A target /a$b becomes "/a\$b" after quoting and
 * "/a\\$b" in the file. Writing goes through a temporary file that replaces the real one only when
 * complete.
 */
#include "platform/os/DesktopEntry.h"

#include "platform/os/RegularFile.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sstream>
#include <unistd.h>

namespace platform {
namespace {

// String values of a desktop entry escape line breaks, tabs and backslashes.
std::string EscapeValue(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Also accepts \s, which EscapeValue never produces but other writers may use for a space. An
// unknown escape loses its backslash, so "\;" gives ";", and a lone backslash at the very end is
// kept.
std::string UnescapeValue(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char next = text[++i];
        switch (next) {
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 's':
            out += ' ';
            break;
        default:
            out += next;
        }
    }
    return out;
}

} // namespace

std::string QuoteExecArgument(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

// Takes `"/opt/a b" --x 1` apart into the target /opt/a b and the rest --x 1. The rest is not
// unquoted, so it can be written back as it stands. Both outputs are cleared first and may be
// partly filled when the result is false.
bool SplitExec(const std::string& exec, std::string& target, std::string& rest) {
    target.clear();
    rest.clear();
    size_t pos = exec.find_first_not_of(' ');
    if (pos == std::string::npos)
        return false;
    if (exec[pos] == '"') {
        for (++pos; pos < exec.size() && exec[pos] != '"'; ++pos) {
            // Steps over the backslash so that an escaped quote is taken as text and does not end
            // the loop.
            if (exec[pos] == '\\' && pos + 1 < exec.size())
                ++pos;
            target += exec[pos];
        }
        if (pos >= exec.size())
            return false; // no closing quote
        ++pos;
    } else {
        // An unquoted target ends at the first space, and backslashes in it are kept as they are.
        const size_t end = exec.find(' ', pos);
        target = exec.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        pos = end == std::string::npos ? exec.size() : end;
    }
    const size_t restStart = exec.find_first_not_of(' ', pos);
    if (restStart != std::string::npos)
        rest = exec.substr(restStart);
    // An Exec value of "" has a first word but no target, so it fails as well.
    return !target.empty();
}

bool ReadDesktopEntry(const std::string& path, DesktopEntry& entry) {
    std::string text;
    if (ReadRegularFile(path, kSmallFileLimit, text) != FileRead::Read)
        return false;
    std::istringstream in(text);
    // Filled apart from the caller's entry, which stays untouched on every failure.
    DesktopEntry read;
    bool inMainGroup = false;
    bool haveExec = false;
    std::string line;
    while (std::getline(in, line)) {
        // Accepts files with CRLF line ends. A carriage return that belongs to a value is written
        // as \r, so it is not lost here.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        if (line[0] == '[') {
            // Keys of other groups, such as further actions with their own Exec, must not
            // overwrite those of the main group.
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        const size_t equals = line.find('=');
        if (!inMainGroup || equals == std::string::npos)
            continue;
        // Keys must match exactly, so a translated one such as Name[de] is passed over. When a key
        // is repeated, the last one counts.
        std::string key = line.substr(0, equals);
        while (!key.empty() && key.back() == ' ')
            key.pop_back();
        size_t valueStart = equals + 1;
        while (valueStart < line.size() && line[valueStart] == ' ')
            ++valueStart;
        const std::string value = UnescapeValue(line.substr(valueStart));
        if (key == "Name")
            read.name = value;
        else if (key == "Exec")
            haveExec = SplitExec(value, read.target, read.arguments);
        else if (key == "Path")
            read.workingDirectory = value;
        else if (key == "Comment")
            read.comment = value;
        else if (key == "Icon")
            read.icon = value;
        else if (key == "X-Vudazezore-IconIndex")
            read.iconIndex = std::atoi(value.c_str());
        else if (key == "X-Vudazezore-Hotkey")
            read.hotkey = static_cast<uint32_t>(std::strtoul(value.c_str(), nullptr, 10));
    }
    if (!haveExec)
        return false;
    entry = read;
    return true;
}

bool WriteDesktopEntry(const std::string& path, const DesktopEntry& entry) {
    // Without a target the file would have no usable Exec line and could not be read back.
    if (path.empty() || entry.target.empty())
        return false;
    std::ostringstream text;
    text << "[Desktop Entry]\n"
         << "Type=Application\n"
         << "Name=" << EscapeValue(entry.name) << "\n"
         << "Exec="
         << EscapeValue(QuoteExecArgument(entry.target) + (entry.arguments.empty() ? "" : " " + entry.arguments))
         << "\n";
    // Fields that are empty or zero are left out; reading then yields the same defaults.
    if (!entry.workingDirectory.empty())
        text << "Path=" << EscapeValue(entry.workingDirectory) << "\n";
    if (!entry.comment.empty())
        text << "Comment=" << EscapeValue(entry.comment) << "\n";
    if (!entry.icon.empty())
        text << "Icon=" << EscapeValue(entry.icon) << "\n";
    if (entry.iconIndex != 0)
        text << "X-Vudazezore-IconIndex=" << entry.iconIndex << "\n";
    if (entry.hotkey != 0)
        text << "X-Vudazezore-Hotkey=" << entry.hotkey << "\n";
    const std::string bytes = text.str();
    // In the same folder as the final file, because rename cannot move a file across file systems.
    const std::string tempPath = path + ".tmp";
    // O_TRUNC reuses a leftover temporary file, while O_NOFOLLOW makes the open fail if that name
    // is a symbolic link.
    const int fd = open(tempPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0755);
    if (fd < 0)
        return false;
    // A short write counts as a failure, so a cut-off entry never replaces the old one.
    const bool written = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    close(fd);
    if (!written || rename(tempPath.c_str(), path.c_str()) != 0) {
        unlink(tempPath.c_str());
        return false;
    }
    return true;
}

} // namespace platform
