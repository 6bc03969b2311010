/*
 * Keeps the game's start settings in step across three files and works out which window sizes to
 * offer. Loading converts the game's UTF-8 file into a GB18030 work copy, reads the settings from
 * it and copies it to the launcher's own file. Saving goes the other way: the launcher copy is
 * updated first, then converted back to UTF-8 over the game file. Sizes travel as indexes into one
 * table, and the list entries' texts are mapped back to those indexes.
 */
#include "windows/WindowSizeSetting.h"

#include "core/files/FileUtil.h"
#include "core/text/Logger.h"
#include "core/text/StringUtil.h"
#include "core/text/TextConv.h"

#include <array>
#include <utility>

namespace {

// The position is the size index kept in the settings and named by the server list, so reordering
// or inserting entries would change the meaning of stored values.
constexpr std::array<std::pair<int, int>, 8> kWindowSizes{{
    {1024, 768}, {1280, 1024}, {1280, 800}, {1440, 900}, {1680, 1050}, {1920, 1080}, {800, 600}, {1280, 720}}};

// The game file converted for the settings reader, written over the work copy. When the game file cannot be
// read, or its conversion gives nothing, the work copy keeps what it holds (already converted) and that text
// is returned.
std::string RefreshWorkCopy(const StartSettingFiles& files) {
    std::string text;
    if (ReadWholeFile(files.gameFile, text, kSmallFileLimit)) {
        std::string converted = Utf8ToGb18030(text);
        if (!converted.empty()) {
            // The encoding name inside the text has to follow the conversion, or the file would
            // declare an encoding it no longer has. SaveStartSettingFiles swaps it back.
            StrReplaceAll(converted, "UTF-8", "GB2312");
            ReplaceFileWhole(files.workCopy, converted);
            return converted;
        }
    }
    ReadWholeFile(files.workCopy, text, kSmallFileLimit);
    return text;
}

} // namespace

StartSettingFiles StartSettingFilesIn(const std::wstring& programDir) {
    return {programDir + L"/Resource3D/Setting/GameStartSetting.xml", programDir + L"/DownloadTemp/GameStartSetting.xml",
            programDir + L"/GameStartSetting.xml"};
}

// Index 5 gives "1920 × 1080"; an index outside the table gives an empty text.
std::wstring FormatWindowSizeText(int index) {
    if (index == kDesktopSizeIndex)
        return L"0 × 0";
    if (index < 0 || index >= static_cast<int>(kWindowSizes.size()))
        return L"";
    const auto [width, height] = kWindowSizes[static_cast<size_t>(index)];
    return std::to_wstring(width) + L" × " + std::to_wstring(height);
}

std::wstring WindowSizeEntryText(int index, const std::wstring& desktopText) {
    return index == kDesktopSizeIndex ? desktopText : FormatWindowSizeText(index);
}

// Inverse of WindowSizeEntryText, found by comparing with each index's text, so it needs the same
// `desktopText` the list was filled with. The lowest matching index wins.
std::optional<int> WindowSizeOfEntryText(const std::wstring& text, const std::wstring& desktopText) {
    for (int index = 0; index <= kDesktopSizeIndex; ++index)
        if (WindowSizeEntryText(index, desktopText) == text)
            return index;
    return std::nullopt;
}

// Plain text search, so it works on a file the settings reader rejects. In `name="m_LoginName"
// value="abc"` the pattern is 18 characters long; the next quotes are at 25 and 29, and the 3
// characters between them are returned.
std::string ExtractLoginName(const std::string& text) {
    static const std::string kPattern = "name=\"m_LoginName\"";
    const size_t start = text.find(kPattern);
    if (start == std::string::npos)
        return {};
    // The search starts one character past the pattern's closing quote.
    const size_t open = text.find('"', start + kPattern.size() + 1);
    if (open == std::string::npos)
        return {};
    const size_t close = text.find('"', open + 1);
    if (close == std::string::npos)
        return {};
    return text.substr(open + 1, close - open - 1);
}

void LoadStartSettingFiles(const StartSettingFiles& files, GameStartSetting& setting) {
    for (const std::wstring* path : {&files.gameFile, &files.workCopy, &files.launcherCopy})
        CreateDirectories(*path, true);
    const std::string converted = RefreshWorkCopy(files);

    // A readable work copy wins: the launcher copy is overwritten with it, so what the game last
    // saved replaces the launcher's older values.
    if (setting.m_ClassInfo.LoadValue(files.workCopy, 1)) {
        std::string work;
        if (ReadWholeFile(files.workCopy, work, kSmallFileLimit))
            ReplaceFileWhole(files.launcherCopy, work);
    } else {
        // Falls back to the launcher copy, and writes the current values as a new one if that is
        // missing or unreadable too.
        if (!PathExists(files.launcherCopy) || !setting.m_ClassInfo.LoadValue(files.launcherCopy, 1)) {
            CreateDirectories(files.launcherCopy, true);
            setting.m_ClassInfo.SaveFile(files.launcherCopy);
            LogLine(L"加载 GameStartSetting.xml 失败,生成一个默认配置");
        }
        // The login name is still rescued from the converted text; an empty one leaves the setting
        // as it is.
        const std::string name = ExtractLoginName(converted);
        if (!name.empty()) {
            setting.m_LoginName = name;
            setting.m_SaveLoginName = true;
        }
    }
    if (setting.m_ScreenSizeIndex < 0 || setting.m_ScreenSizeIndex > kDesktopSizeIndex)
        setting.m_ScreenSizeIndex = 0;
}

void SaveStartSettingFiles(const StartSettingFiles& files, GameStartSetting& setting, bool reload,
                           const std::function<void(GameStartSetting&)>& takeChoice) {
    if (!PathExists(files.gameFile))
        CreateDirectories(files.gameFile, true);
    if (!PathExists(files.launcherCopy)) {
        CreateDirectories(files.launcherCopy, true);
        setting.m_ClassInfo.SaveFile(files.launcherCopy);
    }
    if (reload)
        setting.m_ClassInfo.LoadValue(files.launcherCopy, 1);
    // Must come after the reload, which would otherwise overwrite the player's choice with the
    // file's values.
    if (takeChoice)
        takeChoice(setting);
    setting.m_ClassInfo.UpdateFile(files.launcherCopy, 1);

    std::string text;
    if (!ReadWholeFile(files.launcherCopy, text, kSmallFileLimit))
        return;
    std::string converted = Gb18030ToUtf8(text);
    // A failed read or an empty conversion leaves the game file untouched; the launcher copy has
    // been updated by then.
    if (converted.empty())
        return;
    StrReplaceAll(converted, "GB2312", "UTF-8");
    ReplaceFileWhole(files.gameFile, converted);
}

// With `available` "5,0", default "0" and saved size 5, the list becomes 5, 0, desktop. With the
// marker, position 0 (size 5) is selected; without it, position 1 (size 0).
std::optional<WindowSizeChoices> ChooseWindowSizes(const std::string& available, const std::string& defaultSize,
                                                   int savedSize, bool markerExists) {
    if (available.empty())
        return std::nullopt;
    std::vector<std::string> parts;
    StrSplit(parts, ',', true, available);
    WindowSizeChoices choices;
    bool desktopOffered = false;
    for (const std::string& part : parts) {
        const int size = StrToInt(part);
        if (size < 0 || size > kDesktopSizeIndex)
            continue;
        choices.sizes.push_back(size);
        desktopOffered = desktopOffered || size == kDesktopSizeIndex;
    }
    // The desktop size is added when not named, so the list is not empty even if all parts were
    // out of range, and position 0 below exists.
    if (!desktopOffered)
        choices.sizes.push_back(kDesktopSizeIndex);

    const auto positionOf = [&choices](int size) -> std::optional<int> {
        for (size_t i = 0; i < choices.sizes.size(); ++i)
            if (choices.sizes[i] == size)
                return static_cast<int>(i);
        return std::nullopt;
    };
    std::optional<int> position = markerExists ? positionOf(savedSize) : std::nullopt;
    // Also reached when the marker exists but the saved size is no longer offered.
    if (!position)
        position = positionOf(StrToInt(defaultSize));
    choices.selected = position.value_or(0);
    return choices;
}

void WriteMarkerOnce(const std::wstring& path) {
    if (!PathExists(path))
        WriteStringToFile(path, "1");
}
