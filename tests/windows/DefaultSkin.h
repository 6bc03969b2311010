#pragma once
// The default skin's layouts of every skin window installed for the life of the object, with the text table
// loaded: what the launcher's windows find at start-up.
#include "core/files/ResourceBytes.h"
#include "core/settings/TextTable.h"
#include "ui/LayoutFile.h"
#include "ui/SkinTables.h"

#include <array>
#include <string_view>

namespace testsupport {

class DefaultSkin {
public:
    DefaultSkin() {
        for (int window = 0; window < kSkinWindowCount; ++window) {
            const std::wstring& file = FindSkinWindow(static_cast<uint32_t>(window))->layoutFile;
            if (!file.empty())
                ParseWindowLayout(m_layouts[static_cast<size_t>(window)], window, LoadResourceBytes(file, L"XML"));
        }
        SetSkinLayouts(m_layouts);
        if (GetTextTable().empty())
            LoadLangTexts(GetTextTable(), LoadResourceBytes(L"MultiLanguages.xml", L"XML"));
    }
    ~DefaultSkin() { ClearSkinLayouts(); }
    // Puts `text` in place of skin window `window`'s built-in layout (what a skin folder beside the launcher does).
    void UseLayout(int window, std::string_view text) {
        ParseWindowLayout(m_layouts[static_cast<size_t>(window)], window, text);
        SetSkinLayouts(m_layouts);
    }
    DefaultSkin(const DefaultSkin&) = delete;
    DefaultSkin& operator=(const DefaultSkin&) = delete;

private:
    std::array<WindowLayout, kSkinWindowCount> m_layouts;
};

} // namespace testsupport
