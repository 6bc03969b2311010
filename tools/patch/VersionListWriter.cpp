/*
 * Turns the sorted tree listing into version-list text, hashing each file as its line is built.
 * The text is complete before the output is opened, so a failed listing leaves an existing list
 * untouched.
 */
#include "patch/VersionListWriter.h"

#include "core/text/Md5.h"
#include "patch/TreeWalk.h"

#include <fstream>

namespace fs = std::filesystem;

bool WriteVersionList(const fs::path& folder, const fs::path& out, std::string& error) {
    std::vector<TreeItem> items;
    if (!ListTree(folder, items, error))
        return false;
    std::error_code code;
    // Works for a list that does not exist yet; both sides are resolved so different spellings of
    // one path match.
    const fs::path outAbsolute = fs::weakly_canonical(out, code);
    std::string text;
    for (const TreeItem& item : items) {
        if (item.isFolder) {
            text += "/" + item.relative + "/,0,0,1\r\n";
            continue;
        }
        const fs::path file = folder / item.relative;
        if (!code && fs::weakly_canonical(file, code) == outAbsolute)
            continue;
        text += "/" + item.relative + "," + std::to_string(item.size) + "," + GetFileMd5Hex(WidePath(file)) +
                ",1\r\n";
    }
    std::ofstream stream(out, std::ios::binary | std::ios::trunc);
    stream << text;
    // Closing flushes the buffer, so the check below also sees late write errors.
    stream.close();
    if (!stream) {
        error = "cannot write " + out.string();
        return false;
    }
    return true;
}
