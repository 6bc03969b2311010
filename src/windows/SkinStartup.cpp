/*
 * Sets the global skin source, then parses the layout text of each skin window into the caller's
 * records. Both passes share one loop and differ only in the reader handed to it, a folder file or
 * an XML resource. A failed folder pass is followed by a full resource pass over the same records.
 */
#include "windows/SkinStartup.h"

#include "core/files/FileUtil.h"
#include "core/files/ResourceBytes.h"
#include "ui/SkinImage.h"
#include "ui/SkinTables.h"

#include <functional>

namespace {

// Parses each window's layout text in table order, stopping at the first that fails.
bool LoadLayouts(std::span<WindowLayout, 14> layouts, const std::function<std::string(const std::wstring&)>& read) {
    bool result = true;
    // The position indexes both the skin table and `layouts`. A window without a layout file
    // leaves the result true and does not end the pass.
    for (uint32_t position = 0; position < kSkinWindowCount && result; ++position) {
        const std::wstring& file = FindSkinWindow(position)->layoutFile;
        if (file.empty())
            continue;
        result = ParseWindowLayout(layouts[position], static_cast<int>(position), read(file));
    }
    return result;
}

} // namespace

bool LoadSkinLayoutsFromFolder(std::span<WindowLayout, 14> layouts, const std::wstring& folder) {
    return LoadLayouts(layouts,
                       [&](const std::wstring& file) { return ReadFileToString(folder + file, kSmallFileLimit); });
}

bool InitSkinLayouts(std::span<WindowLayout, 14> layouts, const std::wstring& skinFolder) {
    SkinSource.m_FromFolder = !skinFolder.empty();
    SkinSource.m_Folder = skinFolder;
    SkinSource.m_Ext = L".PNG";
    if (SkinSource.m_FromFolder && LoadSkinLayoutsFromFolder(layouts, skinFolder))
        return true;
    return LoadLayouts(layouts, [](const std::wstring& file) { return LoadResourceBytes(file, L"XML"); });
}
