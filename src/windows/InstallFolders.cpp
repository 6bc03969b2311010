/*
 * Finds the default install folder among the home folder and the mounted file systems, and judges
 * folder names. DefaultInstallFolder has InstallFolderCandidates gather the places,
 * PickInstallRoot choose one, and then adds the shortcut name. Nothing is kept between calls, so
 * the answer follows what is mounted and free at that moment. The name check stands apart: it
 * looks at the characters alone and never at the disk.
 */
#include "windows/InstallFolders.h"

#include "core/files/FileUtil.h"
#include "core/text/TextConv.h"
#include "platform/os/Folders.h"

#include <set>
#include <sstream>
#include <string_view>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// File systems that hold no player's files: kernel views, memory-backed and network file systems, packed images.
const std::set<std::string> kSkippedTypes{
    "proc",    "sysfs",  "devtmpfs", "devpts",  "tmpfs",    "ramfs",     "cgroup",  "cgroup2", "securityfs",
    "pstore",  "bpf",    "debugfs",  "tracefs", "configfs", "fusectl",   "mqueue",  "hugetlbfs", "autofs",
    "binfmt_misc", "efivarfs", "rpc_pipefs", "nfs", "nfs4", "cifs", "smb3", "sshfs", "fuse.sshfs",
    "squashfs", "iso9660", "overlay", "nsfs", "selinuxfs", "fuse.gvfsd-fuse", "fuse.portal"};

bool IsOctal(char c) {
    return c >= '0' && c <= '7';
}

// /proc/self/mounts writes blanks and some other characters in paths as "\040" style octal escapes.
std::string UnescapeMountPath(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() && IsOctal(text[i + 1]) && IsOctal(text[i + 2]) &&
            IsOctal(text[i + 3])) {
            // In "/mnt/My\040Disk" the digits give 0 * 64 + 4 * 8 + 0 = 32, a blank.
            out += static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0'));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

bool FreeBytes(const std::string& folder, uint64_t& bytes) {
    struct statvfs info {};
    if (statvfs(folder.c_str(), &info) != 0)
        return false;
    // Widened before multiplying so that large disks do not overflow: f_bavail counts blocks open
    // to ordinary users, each f_frsize bytes.
    bytes = static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
    return true;
}

} // namespace

std::vector<InstallFolderCandidate> InstallFolderCandidates() {
    std::vector<InstallFolderCandidate> candidates;
    std::set<std::string> seen;
    auto add = [&](const std::string& folder) {
        uint64_t bytes = 0;
        // Insertion precedes the other tests, so a folder mounted twice is judged once.
        if (folder.empty() || !seen.insert(folder).second || access(folder.c_str(), W_OK) != 0 ||
            !FreeBytes(folder, bytes))
            return;
        candidates.push_back({Utf8ToWide(folder), bytes});
    };
    // Home skips the type test below, so a home on nfs is still offered.
    add(platform::HomeDir());
    std::istringstream mounts(ReadFileToString(L"/proc/self/mounts", kSmallFileLimit));
    std::string line;
    while (std::getline(mounts, line)) {
        std::istringstream fields(line);
        std::string device, mountPoint, type, options;
        if (!(fields >> device >> mountPoint >> type >> options))
            continue;
        // The added commas match "ro" only as a whole option: "rw,errors=remount-ro" is not taken
        // for read-only.
        if (kSkippedTypes.count(type) != 0 || ("," + options + ",").find(",ro,") != std::string::npos)
            continue;
        add(UnescapeMountPath(mountPoint));
    }
    return candidates;
}

std::wstring PickInstallRoot(const std::vector<InstallFolderCandidate>& candidates) {
    std::wstring best;
    uint64_t bestBytes = 0;
    // Free space of 5, 9 and 9 picks the second entry.
    for (const InstallFolderCandidate& candidate : candidates)
        if (candidate.freeBytes > bestBytes) {
            best = candidate.folder;
            bestBytes = candidate.freeBytes;
        }
    return best;
}

std::wstring DefaultInstallFolder(const std::wstring& shortcutName) {
    std::wstring root = PickInstallRoot(InstallFolderCandidates());
    if (root.empty())
        root = Utf8ToWide(platform::HomeDir());
    // Root "/" with the name "Game" gives "/Game/", not "//Game/".
    if (root.empty() || root.back() != L'/')
        root += L'/';
    return root + shortcutName + L"/";
}

bool IsValidInstallFolderName(const std::wstring& folder) {
    for (wchar_t c : folder)
        if (c < 0x20 || c == 0x7F || std::wstring_view(L"<>\"\\|*?").find(c) != std::wstring_view::npos)
            return false;
    return true;
}
