// The captions the default skin has its buttons and check boxes draw, in every state: the window scenes show
// buttons only as they rest (or disabled), so hover and pressed pictures are measured here.
#include "Contrast.h"
#include "core/files/ResourceBytes.h"
#include "platform/gui/present/HeadlessDriver.h"
#include "ui/Backdrop.h"
#include "ui/GdipButton.h"
#include "ui/LayoutFile.h"
#include "ui/SkinTables.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>

namespace {

// The window body where the skin's buttons and check boxes sit (the middle of its gradient).
constexpr COLORREF kBody = RGB(24, 28, 40);

// Every picture the default skin's layouts show with a caption style, with the style (one per picture and kind:
// a check box draws its caption beside the box, a button over its picture).
std::map<std::pair<int, bool>, CaptionStyle> CaptionedPictures() {
    std::map<std::pair<int, bool>, CaptionStyle> found;
    for (int window = 0; window < 13; ++window) {
        WindowLayout layout;
        const std::wstring& file = FindSkinWindow(static_cast<uint32_t>(window))->layoutFile;
        EXPECT_TRUE(ParseWindowLayout(layout, window, LoadResourceBytes(file, L"XML"))) << window;
        for (const auto& [uiid, prop] : layout.props)
            if (prop.Caption.IsSet())
                found.emplace(std::pair{prop.ImageID, uiid.starts_with("Ckb") || uiid == "btnCheck"}, prop.Caption);
    }
    return found;
}

} // namespace

TEST(ButtonCaptions, StandOutFromTheirPictureInEveryState) {
    const auto pictures = CaptionedPictures();
    ASSERT_FALSE(pictures.empty()) << "the default skin has its controls draw their captions";
    gui::HeadlessDriver driver;
    for (const auto& [key, style] : pictures) {
        const auto [imageId, checkBox] = key;
        SCOPED_TRACE(imageId);
        Backdrop backdrop({4 * 260, 90}, kBody);
        CGdipButton buttons[4];
        for (int state = 0; state < 4; ++state) {
            CGdipButton& button = buttons[state];
            button.m_bCheckBox = checkBox;
            button.Create(L"Button", L"开始游戏", WS_CHILD | WS_VISIBLE, MakeRect(10 + state * 260, 10, 10, 10),
                          &backdrop, static_cast<UINT>(100 + state));
            button.SetCaptionStyle(style);
            ASSERT_TRUE(button.LoadImages(imageId));
            button.SizeToImage();
        }
        buttons[CGdipButton::kHover].m_bHover = true;
        buttons[CGdipButton::kPressed].SendMessage(BM_SETSTATE, TRUE);
        buttons[CGdipButton::kGrey].EnableWindow(FALSE);

        std::vector<gui::DrawnText> drawn;
        gui::WatchDrawnText([&drawn](const gui::DrawnText& text) { drawn.push_back(text); });
        const auto screen = backdrop.Render();
        gui::WatchDrawnText({});
        ASSERT_EQ(drawn.size(), 4u);
        for (const gui::DrawnText& text : drawn) {
            const gui::Argb behind = windowshots::BackgroundBehind(*screen, text.box, text.colour);
            const double ratio = windowshots::ContrastRatio(text.colour, behind);
            const double needed = windowshots::IsLargeText(text.pixelSize, text.bold) ? 3.0 : 4.5;
            EXPECT_GE(ratio, needed) << "caption at x " << text.box.left << ": " << std::hex << text.colour
                                     << " on " << behind;
        }
    }
}
