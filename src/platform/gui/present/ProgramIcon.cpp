/*
 * Decodes the icon pictures built into the program on first use and picks among them by width.
 */
#include "platform/gui/present/ProgramIcon.h"

#include "platform/os/Resource.h"

#include <algorithm>
#include <string>

namespace gui {

namespace {

// Must stay ascending: ProgramIconFor takes the first match and falls back to the last entry.
constexpr int kIconSizes[] = {16, 32, 48, 64, 128, 256};

std::vector<std::unique_ptr<Bitmap>> LoadIcons() {
    std::vector<std::unique_ptr<Bitmap>> icons;
    for (int size : kIconSizes) {
        const std::wstring name = L"launcher-" + std::to_wstring(size) + L".png";
        const platform::ResourceEntry* entry = platform::FindResource(name, L"ICON");
        if (!entry)
            continue;
        // A size that is missing or does not decode is left out, so the list may have gaps.
        if (auto icon = Bitmap::DecodePng({entry->data, entry->size}))
            icons.push_back(std::move(icon));
    }
    return icons;
}

} // namespace

const std::vector<std::unique_ptr<Bitmap>>& ProgramIcons() {
    static const auto icons = LoadIcons();
    return icons;
}

const Bitmap* ProgramIconFor(int size) {
    const auto& icons = ProgramIcons();
    if (icons.empty())
        return nullptr;
    // With all sizes present, 24 gives the 32 pixel icon and 300 the 256 one.
    auto it = std::find_if(icons.begin(), icons.end(), [size](const auto& icon) { return icon->Width() >= size; });
    return it == icons.end() ? icons.back().get() : it->get();
}

} // namespace gui
