#include "update/formats/VersionList.h"

#include "core/files/FileUtil.h"
#include "core/text/TextConv.h"

#include <algorithm>
#include <sstream>

bool DiffVersionFiles(VerFileMap& entries, const std::wstring&, const std::wstring& newPath) {
    std::string text;
    if (!ReadWholeFile(newPath, text))
        return false;
    std::istringstream in(text);
    std::string line;
    bool first = true;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            break;
        if (first && (line.size() < 5 || line[0] != '/' || std::count(line.begin(), line.end(), ',') != 3))
            return false;
        first = false;
        std::istringstream fields(line);
        std::string path, size, md5, flag;
        std::getline(fields, path, ',');
        std::getline(fields, size, ',');
        std::getline(fields, md5, ',');
        VerFileEntry entry;
        entry.path = Utf8ToWide(path);
        entry.sizeText = size;
        entry.md5 = md5;
        entry.flag = 1;
        std::wstring key = entry.path;
        for (auto& c : key)
            if (c >= L'A' && c <= L'Z')
                c = c - L'A' + L'a';
        entries[key] = entry;
    }
    return !first;
}
