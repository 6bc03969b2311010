/*
 * Lays the shots out on one bitmap in a grid of four columns, filled row by row in the order
 * given. Each cell is a label strip with the picture below it, and gaps surround the cells. The
 * sheet's height follows from the number of shots; the shots are only read through their pointers.
 */
#include "ContactSheet.h"

#include "core/text/TextConv.h"
#include "platform/gui/canvas/Canvas.h"

#include <algorithm>

namespace windowshots {

namespace {

constexpr int kColumns = 4;
constexpr SIZE kCell{470, 330}; // the largest a window is shown; bigger ones are scaled down
constexpr int kLabel = 30;
constexpr int kGap = 16;
constexpr gui::Argb kSheetColour = 0xFF202225;
constexpr gui::Argb kLabelColour = 0xFFE8E8E8;

} // namespace

std::unique_ptr<gui::Bitmap> ContactSheet(const std::vector<const Shot*>& shots) {
    // Rounds up: 5 shots give (5 + 3) / 4 = 2 rows, and a sheet of 1960 by 768.
    const int rows = (static_cast<int>(shots.size()) + kColumns - 1) / kColumns;
    const int width = kGap + kColumns * (kCell.cx + kGap);
    const int height = kGap + rows * (kLabel + kCell.cy + kGap);
    auto sheet = std::make_unique<gui::Bitmap>(width, std::max(height, 1));
    gui::Canvas canvas(*sheet);
    canvas.FillReplace(MakeRect(0, 0, width, height), kSheetColour);
    const gui::Font font(L"宋体", 16);
    for (size_t n = 0; n < shots.size(); ++n) {
        const Shot& shot = *shots[n];
        // Shot 5 falls in column 1, row 1: left 16 + 486 = 502, top 16 + 376 = 392.
        const int left = kGap + static_cast<int>(n % kColumns) * (kCell.cx + kGap);
        const int top = kGap + static_cast<int>(n / kColumns) * (kLabel + kCell.cy + kGap);
        RECT label = MakeRect(left, top, kCell.cx, kLabel);
        canvas.DrawText(Utf8ToWide(shot.title + "  (" + shot.name + ")"), label, font, kLabelColour,
                        DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        const gui::Bitmap& picture = *shot.picture;
        // The tighter side decides, and 1.0 stops enlarging: 940 by 500 gets 0.5 and becomes 470
        // by 250.
        const double scale = std::min({1.0, static_cast<double>(kCell.cx) / picture.Width(),
                                       static_cast<double>(kCell.cy) / picture.Height()});
        const int w = static_cast<int>(picture.Width() * scale), h = static_cast<int>(picture.Height() * scale);
        canvas.DrawImage(picture, MakeRect(left, top + kLabel, w, h), MakeRect(0, 0, picture.Width(), picture.Height()),
                         scale < 1.0 ? gui::Sampling::Smooth : gui::Sampling::Nearest);
    }
    return sheet;
}

} // namespace windowshots
