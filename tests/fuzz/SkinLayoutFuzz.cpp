// Feeds arbitrary bytes to the layout loader as one skin window's layout file (the first byte picks the window).
// A layout that loads must place every control row of its window (but the optional ones); one that fails must
// leave nothing behind.
#include "ui/LayoutFile.h"
#include "ui/SkinTables.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const int window = data[0] % 15;  // 14 is outside the table
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    WindowLayout layout;
    layout.props["stale"] = CUIProperty{};
    const bool loaded = ParseWindowLayout(layout, window, text);
    if (loaded != layout.loaded)
        std::abort();
    if (!loaded) {
        if (!layout.props.empty())
            std::abort();
        return 0;
    }
    const SkinWindowEntry* entry = FindSkinWindow(static_cast<uint32_t>(window));
    for (int32_t i = 0; entry && i < entry->ctrlCount; ++i) {
        const std::string& uiid = entry->firstCtrl[i].uiid;
        if (!layout.Find(uiid) && uiid != "BtnContactUs" && uiid != "BtnBBS" && uiid != "stcCurVersion")
            std::abort();
    }
    return 0;
}
