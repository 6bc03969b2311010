/*
 * Walks a folder tree into a flat, sorted list of items with '/'-separated relative paths. Any
 * failure aborts the walk with a reason, and `items` may then hold a partial list.
 */
#include "patch/TreeWalk.h"

#include "core/text/TextConv.h"

#include <algorithm>

namespace fs = std::filesystem;

bool ListTree(const fs::path& folder, std::vector<TreeItem>& items, std::string& error) {
    items.clear();
    std::error_code code;
    fs::recursive_directory_iterator walk(folder, code);
    if (code) {
        error = "cannot read " + folder.string();
        return false;
    }
    for (const fs::recursive_directory_iterator end; walk != end; walk.increment(code)) {
        if (code) {
            error = "cannot read below " + folder.string();
            return false;
        }
        const fs::directory_entry& entry = *walk;
        // The iterator does not follow directory links by default, so nothing below a link is
        // listed either.
        if (entry.is_symlink())
            continue;
        TreeItem item;
        item.relative = fs::relative(entry.path(), folder).generic_string();
        if (item.relative.find_first_of(",\r\n\\") != std::string::npos) {
            error = "name cannot be listed: " + item.relative;
            return false;
        }
        item.isFolder = entry.is_directory();
        if (!item.isFolder) {
            // Sockets, pipes and devices are skipped without an error.
            if (!entry.is_regular_file())
                continue;
            item.size = entry.file_size();
        }
        items.push_back(std::move(item));
    }
    // Strings compare as unsigned bytes: "a" precedes "a-b", which precedes "a/b".
    std::sort(items.begin(), items.end(),
              [](const TreeItem& a, const TreeItem& b) { return a.relative < b.relative; });
    return true;
}

std::wstring WidePath(const fs::path& path) {
    return Utf8ToWide(path.string());
}
