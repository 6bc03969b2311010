/*
 * Checks the tables that tie a window number and a UIID to a control row, and the functions that
 * carry a layout into registered controls. FindSkinWindow gives a window entry, whose firstCtrl
 * and ctrlCount mark out its run of rows. RegisterSkinControl puts a control into its row,
 * ApplySkinLayout then sets image and size, and MoveSkinControls sets the position as a separate
 * step. The rows are shared by the whole program, so a test that registers controls opens with a
 * ForgetSkinControls object.
 */
#include "ui/LayoutFile.h"
#include "ui/SkinTables.h"
#include "FakeSkinControl.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// Keeps the table's row order, which the callers compare. An entry with a count of 0 gives an
// empty vector without touching firstCtrl, which is null for such an entry.
std::vector<std::string> UiidsOf(const SkinWindowEntry& entry) {
    std::vector<std::string> uiids;
    for (int32_t i = 0; i < entry.ctrlCount; ++i)
        uiids.push_back(entry.firstCtrl[i].uiid);
    return uiids;
}

TEST(SkinTables, EveryWindowFindsItsOwnContiguousRows) {
    // Indexed by window number, so a row added to or taken from a window's table must be matched
    // here. Windows 8 and 9 both have 20 rows, which the comparison of the two registration forms
    // relies on.
    const std::array<int, 13> counts = {24, 11, 8, 8, 8, 7, 4, 13, 20, 20, 5, 3, 7};
    for (int window = 0; window < 13; ++window) {
        SCOPED_TRACE(window);
        SkinWindowEntry* entry = FindSkinWindow(static_cast<uint32_t>(window));
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->index, window);
        EXPECT_FALSE(entry->layoutFile.empty());
        // Fatal on a mismatch, because the reads of firstCtrl[0] and the loop below trust this
        // count.
        ASSERT_EQ(entry->ctrlCount, counts[window]);
        EXPECT_EQ(entry->firstCtrl[0].uiid, "ImgBackGround");
        EXPECT_EQ(entry->firstCtrl[0].kind, kSkinBackground);
        std::set<std::string> unique;
        for (int32_t i = 0; i < entry->ctrlCount; ++i) {
            // A start or count that is off by one would take in a neighbour's row, and that row
            // would carry another window number.
            EXPECT_EQ(entry->firstCtrl[i].window, window);
            unique.insert(entry->firstCtrl[i].uiid);
        }
        // The set drops repeats, so 24 rows with one repeated UIID would leave 23. Registration
        // names a row by window and UIID, and a repeat would make that pair ambiguous.
        EXPECT_EQ(unique.size(), static_cast<size_t>(entry->ctrlCount)) << "a UIID twice in one window";
        EXPECT_EQ(FindSkinWindow(static_cast<uint32_t>(window)), entry);  // found again, same row
    }
    EXPECT_EQ(UiidsOf(*FindSkinWindow(12)).back(), "EditPassword");
    EXPECT_EQ(UiidsOf(*FindSkinWindow(6)), (std::vector<std::string>{"ImgBackGround", "BtnOK", "BtnCancel", "StcMsg"}));

    // The closing row carries window number 14, which none of the 13 windows checked above uses,
    // so it belongs to none of their runs.
    const SkinCtrlEntry& last = SkinCtrlTable().back();
    EXPECT_EQ(last.uiid, "DUMMY");
    EXPECT_EQ(last.window, 14);
    EXPECT_EQ(last.kind, kSkinSelfLoaded);
}

TEST(SkinTables, WindowNumbersOutsideTheTable) {
    // The argument is a position in the table, not the number stored in the entry. The entry
    // numbered 14 sits at position 13, so asking for 14 is already past the end.
    EXPECT_EQ(FindSkinWindow(14), nullptr);
    // As an unsigned value, -1 becomes 4294967295, so an upper bound check is enough to turn it
    // away.
    EXPECT_EQ(FindSkinWindow(static_cast<uint32_t>(-1)), nullptr);
    // Position 13 stands for number 14: no layout, no rows (the end row is never reached through it).
    SkinWindowEntry* last = FindSkinWindow(13);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->index, 14);
    EXPECT_TRUE(last->layoutFile.empty());
    EXPECT_EQ(last->firstCtrl, nullptr);
    EXPECT_EQ(last->ctrlCount, 0);
}

TEST(SkinTables, TheTwoRegistrationFormsDifferOnlyInTheSampleFieldKinds) {
    const SkinWindowEntry& withId = *FindSkinWindow(8);
    const SkinWindowEntry& withoutId = *FindSkinWindow(9);
    // Equal UIIDs in equal order let the loop compare row i of one window with row i of the other.
    // It is fatal because the loop indexes both windows with the first one's count.
    ASSERT_EQ(UiidsOf(withId), UiidsOf(withoutId));
    for (int32_t i = 0; i < withId.ctrlCount; ++i) {
        const std::string& uiid = withId.firstCtrl[i].uiid;
        const bool sample = uiid == "stcUserName" || uiid == "stcIDNO";
        // The two sample fields must be static in window 8 and, by the check below, edits in
        // window 9. Any other row must have the same kind in both windows.
        EXPECT_EQ(withId.firstCtrl[i].kind, sample ? kSkinStatic : withoutId.firstCtrl[i].kind) << uiid;
        if (sample) {
            EXPECT_EQ(withoutId.firstCtrl[i].kind, kSkinEdit) << uiid;
        }
    }
}

CUIProperty Prop(const std::string& uiid, int imageId, int x, int y, int w, int h) {
    CUIProperty prop;
    prop.UIID = uiid;
    prop.UIType = 2;
    prop.ImageID = imageId;
    prop.PosX = x;
    prop.PosY = y;
    prop.SizeX = w;
    prop.SizeY = h;
    return prop;
}

// Props are keyed by UIID, so a second one with the same UIID would replace the first.
WindowLayout LayoutOf(std::vector<CUIProperty> props) {
    WindowLayout layout;
    for (CUIProperty& prop : props)
        layout.props[prop.UIID] = prop;
    layout.loaded = true;
    return layout;
}

TEST(SkinTables, ApplyAndMoveFollowTheLayout) {
    // Declared ahead of the controls, so it is destroyed after them. The rows hold pointers to
    // these stack objects, and a row left filled would point at a dead control in the next test.
    ForgetSkinControls forget;
    FakeSkinControl okButton;      // image 0: layout size
    FakeSkinControl cancelButton;  // image: loaded, sized to the image
    FakeSkinControl message;       // image, but keeps the layout size
    message.useLayoutSize = true;
    RegisterSkinControl(6, "BtnOK", &okButton);
    RegisterSkinControl(6, "BtnCancel", &cancelButton);
    RegisterSkinControl(6, "StcMsg", &message);
    // Sizes are chosen to tell the two sources apart: BtnCancel is 87 by 22 in the layout but ends
    // up 40 by 20, the fake's image size. StcMsg also has an image, yet keeps 312 by 68 because it
    // asks for the layout size.
    const WindowLayout layout = LayoutOf({Prop("BtnOK", 0, 126, 112, 90, 22), Prop("BtnCancel", 1904800216, 238, 112, 87, 22),
                                          Prop("StcMsg", 1904800236, 28, 28, 312, 68)});

    ApplySkinLayout(6, layout);
    EXPECT_EQ(okButton.uiidSet, "BtnOK");
    EXPECT_TRUE(okButton.loadedImages.empty());
    EXPECT_EQ(std::pair(okButton.width, okButton.height), std::pair(90, 22));
    EXPECT_TRUE(okButton.sizeApplied);
    EXPECT_EQ(cancelButton.loadedImages, std::vector<int>{1904800216});
    EXPECT_TRUE(cancelButton.sizedToImage);
    EXPECT_EQ(std::pair(cancelButton.width, cancelButton.height), std::pair(40, 20));
    EXPECT_EQ(message.loadedImages, std::vector<int>{1904800236});
    EXPECT_FALSE(message.sizedToImage);
    EXPECT_EQ(std::pair(message.width, message.height), std::pair(312, 68));
    EXPECT_FALSE(okButton.moved);  // sizes and positions are separate steps

    MoveSkinControls(6, layout);
    EXPECT_EQ(std::pair(okButton.posX, okButton.posY), std::pair(126, 112));
    EXPECT_EQ(std::pair(cancelButton.posX, cancelButton.posY), std::pair(238, 112));
    EXPECT_EQ(std::pair(message.posX, message.posY), std::pair(28, 28));
}

TEST(SkinTables, RowsTheTablesMustLeaveAlone) {
    ForgetSkinControls forget;
    FakeSkinControl selfLoaded;          // kind 17: neither sized nor moved
    FakeSkinControl notListed;           // a UIID the window does not have
    FakeSkinControl noWindowYet(false);  // skipped until its window exists
    FakeSkinControl notInLayout;         // the layout does not place it
    FakeSkinControl webView;             // a normal row, for contrast
    RegisterSkinControl(0, "ImgServerListMarkNew", &selfLoaded);
    RegisterSkinControl(0, "BtnNotThere", &notListed);
    RegisterSkinControl(0, "BtnStartGame", &noWindowYet);
    RegisterSkinControl(0, "BtnBBS", &notInLayout);
    RegisterSkinControl(0, "WebIntrGameWeb", &webView);
    const WindowLayout layout =
        LayoutOf({Prop("ImgServerListMarkNew", 1904800061, 5, 5, 16, 16), Prop("BtnNotThere", 7, 1, 1, 1, 1),
                  Prop("BtnStartGame", 1904800010, 690, 480, 180, 60), Prop("WebIntrGameWeb", 0, 300, 80, 560, 330)});

    // Both steps run before anything is checked, so a control that either one touched by mistake
    // shows up in the loop below.
    ApplySkinLayout(0, layout);
    MoveSkinControls(0, layout);

    EXPECT_EQ(notListed.uiidSet, "BtnNotThere");  // the id is still given to the control
    for (FakeSkinControl* untouched : {&selfLoaded, &notListed, &noWindowYet, &notInLayout}) {
        EXPECT_TRUE(untouched->loadedImages.empty());
        EXPECT_FALSE(untouched->sizeApplied);
        EXPECT_FALSE(untouched->sizedToImage);
        EXPECT_FALSE(untouched->moved);
    }
    // Shows that the layout did reach window 0, so the untouched controls above were passed over
    // for their own reasons.
    EXPECT_EQ(std::pair(webView.width, webView.height), std::pair(560, 330));
    EXPECT_EQ(std::pair(webView.posX, webView.posY), std::pair(300, 80));
}

TEST(SkinTables, ALaterRegistrationReplacesTheEarlierControl) {
    ForgetSkinControls forget;
    FakeSkinControl first;
    FakeSkinControl second;
    RegisterSkinControl(6, "BtnOK", &first);
    // The row holds one control, so the second pointer overwrites the first and the first gets no
    // further calls.
    RegisterSkinControl(6, "BtnOK", &second);
    const WindowLayout layout = LayoutOf({Prop("BtnOK", 0, 3, 4, 5, 6)});
    ApplySkinLayout(6, layout);
    EXPECT_FALSE(first.sizeApplied);
    EXPECT_TRUE(second.sizeApplied);
    // The same UIID in another window is another row: window 5's "BtnCancel" is not window 6's.
    FakeSkinControl installerCancel;
    RegisterSkinControl(5, "BtnCancel", &installerCancel);
    // Row 2 of window 6 is "BtnCancel" in the order checked by the first test. It is null only if
    // the registration made by an earlier test has been forgotten.
    EXPECT_EQ(FindSkinWindow(6)->firstCtrl[2].ctrl, nullptr);
}

TEST(SkinTables, InstalledLayoutsServeTheOneArgumentForms) {
    ForgetSkinControls forget;
    FakeSkinControl button;
    RegisterSkinControl(6, "BtnOK", &button);
    ApplySkinLayout(6);  // nothing installed: nothing happens
    EXPECT_FALSE(button.sizeApplied);

    // One slot for each window number. Slot 6 alone is filled, and the rest stay
    // default-constructed.
    std::array<WindowLayout, kSkinWindowCount> layouts;
    layouts[6] = LayoutOf({Prop("BtnOK", 0, 7, 8, 9, 10)});
    SetSkinLayouts(layouts);
    ApplySkinLayout(6);
    MoveSkinControls(6);
    // The installed layouts outlive a test, so they are cleared here. The button keeps the size
    // and position it was given, which the checks below read afterwards.
    ClearSkinLayouts();
    EXPECT_EQ(std::pair(button.width, button.height), std::pair(9, 10));
    EXPECT_EQ(std::pair(button.posX, button.posY), std::pair(7, 8));
    EXPECT_EQ(LoadedSkinLayout(6), nullptr);
}

} // namespace
