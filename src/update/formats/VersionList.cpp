#include "update/formats/VersionList.h"

#include "core/files/SafeTargetPath.h"
#include "core/files/TextLineReader.h"
#include "core/text/Logger.h"
#include "core/text/StringUtil.h"
#include "core/text/TextConv.h"
#include "update/formats/PatchLastError.h"

#include <algorithm>

namespace {

int KindOfPath(std::string_view utf8Path) {
    if (utf8Path.find(".dz") != std::string_view::npos)
        return kVerKindZip;
    if (utf8Path.find(".fz") != std::string_view::npos)
        return kVerKindZlib;
    return kVerKindPlain;
}

// Lines up to the end of the file or the first empty line.
template <typename Handle>
void ForEachListLine(CTextLineReader& reader, Handle handle) {
    std::string_view line;
    while (reader.ReadLine(line) && !line.empty())
        handle(line);
}

// A list entry is used only when its path stays inside the client folder.
bool AcceptEntry(const VerFileEntry& entry) {
    if (IsSafeRelativePath(entry.path))
        return true;
    LogLine(L"版本文件路径非法, 已忽略: " + entry.path);
    return false;
}

bool FirstLineHasForm(const std::string& line) {
    return !line.empty() && line[0] == '/' && std::count(line.begin(), line.end(), ',') == 3;
}

bool Fail(const wchar_t* text) {
    SetPatchLastError(text);
    return false;
}

// MakeVerFileKey into a string that keeps its storage from line to line.
void AssignVerFileKey(std::wstring& key, const std::wstring& path) {
    key.assign(path);
    for (wchar_t& c : key) {
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c - L'A' + L'a');
    }
}

// Back to a default entry, keeping the strings' storage for the next line.
void ResetEntry(VerFileEntry& entry) {
    entry.path.clear();
    entry.size = 0;
    entry.sizeText.clear();
    entry.md5.clear();
    entry.flag = 0;
    entry.kind = 0;
}

} // namespace

std::wstring MakeVerFileKey(const std::wstring& path) {
    std::wstring key;
    AssignVerFileKey(key, path);
    return key;
}

void ParseVerFileField(VerFileEntry& entry, std::string_view field, int index) {
    switch (index) {
    case 0:
        Utf8ToWideInto(field, entry.path);
        entry.kind = KindOfPath(field);
        break;
    case 1:
        entry.size = StrLeadingInt(std::string(field));
        entry.sizeText = field;
        break;
    case 2:
        entry.md5 = field;
        break;
    case 3:
        entry.flag = StrLeadingInt(std::string(field));
        break;
    default:
        break;
    }
}

void ParseVerFileLine(VerFileEntry& entry, std::string_view line, size_t skipAfterComma) {
    // The line is read as if ", " followed it: the last field ends at that comma like the others, and the
    // blank after it is never a field.
    size_t start = 0;
    for (int index = 0; start <= line.size() + 1; ++index) {
        size_t comma = line.find(',', start);
        if (comma == std::string_view::npos) {
            if (start > line.size())
                break; // only the appended blank is left
            comma = line.size();
        }
        if (index <= 3)
            ParseVerFileField(entry, line.substr(start, comma - start), index);
        start = comma + skipAfterComma;
    }
}

bool DiffVersionFiles(VerFileMap& map, const std::wstring& installedPath, const std::wstring& newPath) {
    CTextLineReader newList;
    if (!newList.LoadFile(newPath))
        return Fail(L"新版本文件打开错误!");
    std::string firstLine;
    if (!newList.ReadLine(firstLine))
        return Fail(L"新版本文件第一行读取错误!");
    if (firstLine.size() < 5)
        return Fail(L"新版本文件第一行长度错误!");
    if (!FirstLineHasForm(firstLine))
        return Fail(L"新版本文件检测错误!");

    // Lists are usually written in key order; the hints below make that case linear, any order stays correct.
    if (!installedPath.empty()) {
        CTextLineReader installed;
        if (!installed.LoadFile(installedPath))
            return Fail(L"老版本文件打开错误!");
        static const std::wstring kDeleteLogText = L"VERFILEOPERATION_DEL";
        ForEachListLine(installed, [&map](std::string_view line) {
            VerFileEntry entry;
            ParseVerFileLine(entry, line, 1);
            LogLine(kDeleteLogText);
            if (!AcceptEntry(entry))
                return;
            entry.flag = kVerFlagDelete;
            map.insert_or_assign(map.end(), MakeVerFileKey(entry.path), std::move(entry));
        });
    }

    // The new list is read again from its start: its first line is an entry like any other.
    newList.Rewind();
    auto cursor = map.begin(); // where the next key of a sorted list is expected
    // Most new entries replace installed ones: the line is parsed into `entry` and swapped with the stored
    // one, so the replaced strings' storage serves the next line instead of being freed and allocated again.
    VerFileEntry entry;
    std::wstring key;
    ForEachListLine(newList, [&map, &cursor, &entry, &key](std::string_view line) {
        ResetEntry(entry);
        ParseVerFileLine(entry, line, 1);
        if (!AcceptEntry(entry))
            return;
        entry.flag = kVerFlagAddOrReplace;
        AssignVerFileKey(key, entry.path);
        auto position = cursor != map.end() && cursor->first == key ? cursor : map.find(key);
        if (position == map.end()) {
            position = map.emplace_hint(cursor, std::move(key), std::move(entry));
            key = std::wstring();
            entry = VerFileEntry();
        } else {
            if (position->second.md5 == entry.md5)
                entry.flag = kVerFlagUnchanged;
            std::swap(position->second, entry);
        }
        cursor = std::next(position);
    });
    return true;
}
