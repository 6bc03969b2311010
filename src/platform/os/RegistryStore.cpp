/*
 * Keeps registry keys in a line-based text file and guards it with a separate lock file. A "key"
 * line makes its key current, and the "value" lines after it belong to that key; ParseRegistry and
 * SerializeRegistry convert between this text and the map. Read parses a copy taken under a shared
 * lock, while Update holds the exclusive lock from reading through the final rename. The lock
 * cannot sit on the data file itself, because the rename replaces that file and a waiting process
 * would hold a lock on the old one.
 */
#include "platform/os/RegistryStore.h"

#include "platform/os/DebugOutput.h"
#include "platform/os/Folders.h"
#include "platform/os/RegularFile.h"
#include "platform/os/SystemText.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {
namespace {

// Value types whose data is wide text; they are written as readable text when the size allows.
bool IsTextType(uint32_t type) {
    // These are REG_SZ, REG_EXPAND_SZ and REG_MULTI_SZ from Registry.h.
    return type == 1 || type == 2 || type == 7;
}

// Control characters are escaped so that an entry stays on one line: a newline becomes \x0000000A
// and a terminating NUL \x00000000. Surrogates and codes above 0x10FFFF are no valid characters on
// their own, so they are kept as numbers too.
std::string Quote(std::wstring_view text) {
    std::string out = "\"";
    for (wchar_t wc : text) {
        const auto c = static_cast<uint32_t>(wc);
        if (wc == L'\\' || wc == L'"') {
            out += '\\';
            out += static_cast<char>(wc);
        } else if (c < 0x20 || c == 0x7F || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
            char escaped[16];
            std::snprintf(escaped, sizeof escaped, "\\x%08X", c);
            out += escaped;
        } else {
            out += WideToSystem(std::wstring_view(&wc, 1));
        }
    }
    return out + "\"";
}

// Reads one quoted text at `pos` and moves past it; false when the text is malformed.
bool Unquote(const std::string& line, size_t& pos, std::wstring& out) {
    out.clear();
    if (pos >= line.size() || line[pos] != '"')
        return false;
    // Plain bytes are collected and converted together, since one character may take several
    // bytes.
    std::string pending;
    for (++pos; pos < line.size(); ++pos) {
        const char c = line[pos];
        if (c == '"') {
            out += SystemToWide(pending);
            // Leaves pos just past the closing quote, so callers can check what follows.
            ++pos;
            return true;
        }
        if (c != '\\') {
            pending += c;
            continue;
        }
        if (pos + 1 >= line.size())
            return false;
        const char next = line[++pos];
        if (next == '\\' || next == '"') {
            // pos is at the 'x' and the eight digits end at pos + 8, which must still lie within
            // the line.
            pending += next;
        } else if (next == 'x' && pos + 8 < line.size()) {
            // The text before the escape is converted first to keep the characters in order.
            out += SystemToWide(pending);
            pending.clear();
            uint32_t code = 0;
            for (int k = 0; k < 8; ++k) {
                const char h = line[++pos];
                // Only upper-case hex digits are accepted, matching the %08X in Quote.
                const int digit = h >= '0' && h <= '9' ? h - '0' : h >= 'A' && h <= 'F' ? h - 'A' + 10 : -1;
                if (digit < 0)
                    return false;
                code = code * 16 + static_cast<uint32_t>(digit);
            }
            out += static_cast<wchar_t>(code);
        } else {
            return false;
        }
    }
    return false;
}

void SkipBlanks(const std::string& line, size_t& pos) {
    while (pos < line.size() && line[pos] == ' ')
        ++pos;
}

bool ParseValueLine(const std::string& line, RegistryValue& value) {
    // value <type> "name" "text"   or   value <type> "name" hex <hex digits>
    size_t pos = 6;
    char* end = nullptr;
    const unsigned long type = std::strtoul(line.c_str() + pos, &end, 10);
    // The type needs at least one digit and a blank after it.
    if (end == line.c_str() + pos || *end != ' ')
        return false;
    value.type = static_cast<uint32_t>(type);
    pos = static_cast<size_t>(end - line.c_str());
    SkipBlanks(line, pos);
    if (!Unquote(line, pos, value.name))
        return false;
    SkipBlanks(line, pos);
    value.data.clear();
    if (pos < line.size() && line[pos] == '"') {
        std::wstring text;
        if (!Unquote(line, pos, text))
            return false;
        // Text is stored as the raw bytes of its wide characters: "ab" plus an escaped NUL gives 3
        // * sizeof(wchar_t) bytes, 12 where wchar_t has 4.
        const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
        value.data.assign(bytes, bytes + text.size() * sizeof(wchar_t));
        return pos == line.size();
    }
    // The blank after "hex" is required even for empty data, and ValueLine writes it in that case
    // too.
    if (line.compare(pos, 4, "hex ") != 0)
        return false;
    pos += 4;
    const size_t digits = line.size() - pos;
    if (digits % 2 != 0)
        return false;
    for (; pos < line.size(); pos += 2) {
        unsigned byte = 0;
        // sscanf alone would accept a leading blank or sign, so both characters are also checked
        // to be hex digits.
        if (std::sscanf(line.c_str() + pos, "%2x", &byte) != 1 ||
            !std::isxdigit(static_cast<unsigned char>(line[pos])) ||
            !std::isxdigit(static_cast<unsigned char>(line[pos + 1])))
            return false;
        value.data.push_back(static_cast<uint8_t>(byte));
    }
    return true;
}

std::string ValueLine(const RegistryValue& value) {
    std::string line = "value " + std::to_string(value.type) + " " + Quote(value.name) + " ";
    // A text value whose size is no whole number of wide characters, such as 6 bytes with a 4-byte
    // wchar_t, is written as hex so that no byte is lost.
    if (IsTextType(value.type) && value.data.size() % sizeof(wchar_t) == 0) {
        std::wstring text(value.data.size() / sizeof(wchar_t), L'\0');
        if (!value.data.empty())
            std::memcpy(text.data(), value.data.data(), value.data.size());
        return line + Quote(text);
    }
    line += "hex ";
    static const char digits[] = "0123456789abcdef";
    for (uint8_t byte : value.data) {
        line += digits[byte >> 4];
        line += digits[byte & 15];
    }
    return line;
}

std::string ErrnoText(int error) {
    return std::strerror(error);
}

} // namespace

// The result has no leading, trailing or doubled separator, which the prefix comparisons in
// Registry.cpp rely on. A path of nothing but separators becomes empty, the root.
std::wstring NormalizeKeyPath(const std::wstring& path) {
    std::wstring out;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(L'\\', start);
        if (end == std::wstring::npos)
            end = path.size();
        if (end > start) {
            if (!out.empty())
                out += L'\\';
            out.append(path, start, end - start);
        }
        start = end + 1;
    }
    return out;
}

std::string SerializeRegistry(const RegistryKeys& keys) {
    std::string text = "# launcher registry store\n";
    for (const auto& [folded, key] : keys) {
        text += "key " + Quote(key.path) + "\n";
        for (const RegistryValue& value : key.values)
            text += ValueLine(value) + "\n";
        // Written under the same key they were read from, so the next parse attaches them there
        // again.
        for (const std::string& line : key.unreadLines)
            text += line + "\n";
    }
    return text;
}

RegistryKeys ParseRegistry(const std::string& text) {
    RegistryKeys keys;
    // The root entry exists even for empty text, and it takes lines that come before the first key
    // line. Pointers to map entries stay valid while more are inserted, so current can be kept.
    RegistryKey* current = &keys[L""];
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.empty() || line[0] == '#')
            continue;
        if (line.compare(0, 4, "key ") == 0) {
            size_t pos = 4;
            std::wstring path;
            if (Unquote(line, pos, path) && pos == line.size()) {
                path = NormalizeKeyPath(path);
                // Key lines that differ only in case lead to one entry, which keeps the first
                // spelling and collects the values of both.
                current = &keys[FoldCase(path)];
                if (current->path.empty())
                    current->path = path;
                continue;
            }
        } else if (line.compare(0, 6, "value ") == 0) {
            RegistryValue value;
            if (ParseValueLine(line, value)) {
                current->values.push_back(std::move(value));
                continue;
            }
        }
        OutputDebugStringW(L"registry store: unreadable line kept as it is: " + SystemToWide(line) + L"\n");
        current->unreadLines.push_back(line);
    }
    return keys;
}

// On success the caller owns fd, and closing it releases the lock. Without create, a missing lock
// file is reported as ENOENT.
int RegistryStore::Lock(int operation, int& fd, bool create) const {
    if (create && !MakeDirs(m_folder, m_shared ? 0755 : 0700))
        return errno != 0 ? errno : EACCES;
    const std::string lockPath = m_folder + "/registry.lock";
    // O_CLOEXEC keeps a program started meanwhile from inheriting the descriptor and holding the
    // lock longer. O_NOFOLLOW makes the open fail on a symbolic link.
    fd = open(lockPath.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0), m_shared ? 0644 : 0600);
    if (fd < 0)
        return errno;
    while (flock(fd, operation) != 0) {
        if (errno != EINTR) {
            // Saved first, because close may change errno.
            const int error = errno;
            close(fd);
            fd = -1;
            return error;
        }
    }
    return 0;
}

namespace {

// Reads the store file; a missing file is an empty store. A store that is no regular file or is past any
// real store's size is an error (EINVAL, EFBIG), so nothing writes over it.
int ReadStoreFile(const std::string& path, std::string& text) {
    switch (ReadRegularFile(path, kSmallFileLimit, text, false)) {
    case FileRead::Read:
    case FileRead::Missing:
        return 0;
    case FileRead::NotRegular:
        return EINVAL;
    case FileRead::TooLarge:
        return EFBIG;
    case FileRead::Failed:
        break;
    }
    return errno;
}

// write may take only part of the text, so the loop goes on from done. A result of 0 counts as an
// error; otherwise the loop might never end.
int WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t put = write(fd, text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return errno != 0 ? errno : EIO;
        done += static_cast<size_t>(put);
    }
    return 0;
}

} // namespace

int RegistryStore::Read(RegistryKeys& keys) const {
    keys.clear();
    int fd = -1;
    if (const int error = Lock(LOCK_SH, fd, false); error != 0) {
        // No lock file yet means nothing was ever written.
        if (error == ENOENT) {
            // Gives callers the same root entry that ParseRegistry would.
            keys[L""];
            return 0;
        }
        return error;
    }
    std::string text;
    const int error = ReadStoreFile(FilePath(), text);
    // Releases the lock; parsing needs only the copy in text.
    close(fd);
    if (error == 0)
        keys = ParseRegistry(text);
    return error;
}

int RegistryStore::Update(const std::function<bool(RegistryKeys&)>& change) const {
    int lockFd = -1;
    if (const int error = Lock(LOCK_EX, lockFd, true); error != 0)
        return error;
    std::string text;
    int error = ReadStoreFile(FilePath(), text);
    if (error == 0) {
        RegistryKeys keys = ParseRegistry(text);
        // The lock is held while change runs, so change must not call Read or Update on the same
        // store: that opens a second descriptor and would wait for this one forever.
        if (change(keys)) {
            // One fixed name is enough because the exclusive lock admits one writer at a time.
            // O_TRUNC clears what a crashed writer may have left.
            const std::string tempPath = FilePath() + ".tmp";
            const int fd =
                open(tempPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, m_shared ? 0644 : 0600);
            if (fd < 0) {
                error = errno;
            } else {
                error = WriteAll(fd, SerializeRegistry(keys));
                // The data must reach the disk before the rename, or a crash could leave the new
                // name on incomplete contents.
                if (error == 0 && fsync(fd) != 0)
                    error = errno;
                close(fd);
                if (error == 0 && rename(tempPath.c_str(), FilePath().c_str()) != 0)
                    error = errno;
                // The old store file is still in place after a failure; only the temporary file is
                // removed.
                if (error != 0)
                    unlink(tempPath.c_str());
            }
            if (error != 0)
                OutputDebugStringW(L"registry store: cannot write " + SystemToWide(FilePath()) + L": " +
                                   SystemToWide(ErrnoText(error)) + L"\n");
        }
    }
    // Released after the rename, so the next process to get the lock reads the new contents.
    close(lockFd);
    return error;
}

} // namespace platform
