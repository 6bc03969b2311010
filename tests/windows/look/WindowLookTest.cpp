// Every window of the launcher rendered headless with its demo data (the scenes of windowshots): each picture
// against its reference under tests/data/look, and the contrast of every text each window shows against what the
// picture shows behind it.
#include "Contrast.h"
#include "Scenes.h"
#include "core/text/TextConv.h"
#include "platform/gui/canvas/Canvas.h"
#include "ui/ReferenceImage.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using windowshots::ContrastRow;
using windowshots::Shot;
using windowshots::ShownText;

class WindowLook : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        shots = new std::vector<Shot>;
        windowshots::RenderScenes({}, [](Shot& shot) { shots->push_back(std::move(shot)); });
    }
    static void TearDownTestSuite() {
        delete shots;
        shots = nullptr;
    }
    static std::vector<Shot>* shots;
};

std::vector<Shot>* WindowLook::shots = nullptr;

TEST_F(WindowLook, EveryWindowLooksAsItsReference) {
    std::vector<std::string> rendered;
    for (const Shot& shot : *shots) {
        SCOPED_TRACE(shot.name);
        rendered.push_back(shot.name);
        testsupport::ExpectMatchesReference(*shot.picture, shot.name, "look");
    }
    EXPECT_EQ(rendered, windowshots::SceneNames()) << "a window could not be opened";
}

TEST_F(WindowLook, EveryTextStandsOutFromWhatIsBehindIt) {
    for (const Shot& shot : *shots)
        for (const ContrastRow& row : windowshots::MeasureContrast(shot))
            if (row.ratio < row.required)
                ADD_FAILURE() << "too faint: " << windowshots::FormatRow(row);
}

// A text that runs past its place, or into another text, is cut off or unreadable: every text of every window
// fits where it is drawn (long ones shortened with an ellipsis) and shares its pixels with no other. An edit
// field's text scrolls under its caret instead.
TEST_F(WindowLook, EveryTextFitsItsPlaceAndOverlapsNoOther) {
    for (const Shot& shot : *shots) {
        SCOPED_TRACE(shot.name);
        for (size_t i = 0; i < shot.texts.size(); ++i) {
            const ShownText& text = shot.texts[i];
            EXPECT_FALSE(text.cutAcross && !text.editable) << text.control << " cuts off \"" << WideToUtf8(text.text) << "\"";
            for (size_t k = i + 1; k < shot.texts.size(); ++k) {
                const ShownText& other = shot.texts[k];
                const RECT& a = text.box;
                const RECT& b = other.box;
                const bool overlap = a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
                // The same text drawn twice in one place (a control and its buffer) is one text, and so is an edit's
                // text drawn in runs around its selection.
                const bool oneText = (text.text == other.text && a == b) ||
                                     (text.editable && other.editable && text.control == other.control);
                if (overlap && !oneText)
                    ADD_FAILURE() << text.control << " \"" << WideToUtf8(text.text) << "\" overlaps " << other.control
                                  << " \"" << WideToUtf8(other.text) << "\"";
            }
        }
    }
}

// The measure itself on a drawn text of known colours: the ratio of the colours, the background found behind
// the text's ink, and the lower need of large text.
TEST(ContrastMeasure, FindsTheBackgroundBehindTheTextAndAppliesTheNeedOfItsSize) {
    struct Case {
        const char* name;
        gui::Argb text;
        gui::Argb background;
        int pixelSize;
        bool bold;
        double ratio;
        bool enough;
    };
    const Case cases[] = {
        {"black on white", 0xFF000000, 0xFFFFFFFF, 14, false, 21.0, true},
        {"white on #777777, just under 4.5", 0xFFFFFFFF, 0xFF777777, 14, false, 4.48, false},
        {"the same at 24 px", 0xFFFFFFFF, 0xFF777777, 24, false, 4.48, true},
        {"the same bold at 19 px", 0xFFFFFFFF, 0xFF777777, 19, true, 4.48, true},
        {"the same bold at 18 px", 0xFFFFFFFF, 0xFF777777, 18, true, 4.48, false},
        {"yellow on sea green", 0xFFFFFF00, 0xFF2E8B57, 14, false, 3.95, false},
        {"text in its background's colour", 0xFF336699, 0xFF336699, 14, false, 1.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gui::Bitmap picture(120, 40);
        gui::Canvas canvas(picture);
        canvas.FillReplace(MakeRect(0, 0, 120, 40), c.background);
        // A frame of another colour around the text's box is not what lies behind the text.
        canvas.FillReplace(MakeRect(0, 0, 120, 4), 0xFFFF00FF);
        RECT place = MakeRect(4, 4, 112, 32);
        const gui::Font font(L"宋体", c.pixelSize, c.bold);
        canvas.DrawText(L"服务器列表", place, font, c.text, DT_SINGLELINE | DT_VCENTER);
        picture.Flush();
        const gui::Argb behind = windowshots::BackgroundBehind(picture, MakeRect(2, 2, 116, 36), c.text);
        EXPECT_EQ(behind & 0xFFFFFFu, c.background & 0xFFFFFFu);
        const double ratio = windowshots::ContrastRatio(c.text, behind);
        EXPECT_NEAR(ratio, c.ratio, 0.01);
        EXPECT_EQ(ratio >= (windowshots::IsLargeText(c.pixelSize, c.bold) ? 3.0 : 4.5), c.enough);
    }
}

} // namespace
