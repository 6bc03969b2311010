/*
 * Checks loading of skin images and the two off-screen drawing helpers beside it. An image comes
 * from the skin folder when that is in use and holds a readable file, else from the program's
 * resources, and only when both fail does a message box appear. The image tests set the global
 * skin source and text table, which the fixture saves and puts back. The later tests draw into a
 * 32-bit bitmap and through a buffering context and read single pixels back to see what arrived
 * where.
 */
#include "core/settings/TextTable.h"
#include "platform/gui/canvas/Canvas.h"
#include "support/ScriptedMessageBoxes.h"
#include "support/TempDir.h"
#include "ui/MemDC.h"
#include "ui/SkinImage.h"

#include <gtest/gtest.h>

namespace {

// The program carries this small fixture image (4 x 3: red, green and half-transparent blue rows).
constexpr uint32_t kResourceImage = 1904899999;

// Writes a picture of one colour. FillReplace sets the pixels instead of blending, so the colour
// is stored with its alpha as given.
void WriteImage(const std::filesystem::path& path, int width, int height, gui::Argb colour) {
    gui::Bitmap bitmap(width, height);
    gui::Canvas(bitmap).FillReplace(MakeRect(0, 0, width, height), colour);
    ASSERT_TRUE(bitmap.SavePng(path));
}

class SkinImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedSource = SkinSource;
        savedTable = GetTextTable().Texts();
        // The fourth text, index 3, is the caption of the failure box; the ones before it only
        // fill the places.
        GetTextTable().ReplaceForTests({L"", L"", L"", L"错误"});
    }
    void TearDown() override {
        SkinSource = savedSource;
        GetTextTable().ReplaceForTests(savedTable);
    }
    SkinSourceRecord savedSource;
    std::vector<std::wstring> savedTable;
    testsupport::TempDir folder;
    testsupport::ScriptedMessageBoxes boxes;
};

} // namespace

TEST_F(SkinImageTest, FolderFirstThenResources) {
    // The file's name is the image id plus the extension set in SkinSource. Its 7 pixels of width
    // tell it from the resource of the same id, which is 4 wide.
    WriteImage(folder / "1904899999.PNG", 7, 5, 0xFF102030);
    testsupport::WriteFile(folder / "1904899998.PNG", "not a png");
    struct Case {
        const char* name;
        bool fromFolder;
        uint32_t id;
        int expectedWidth; // 7: the folder's file, 4: the resource
    } cases[] = {
        {"folder file wins", true, kResourceImage, 7},
        {"folder not in use", false, kResourceImage, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SkinSource = {c.fromFolder, folder.wide() + L"/", L".PNG"};
        CGdiPlusBmp holder;
        ASSERT_TRUE(LoadSkinImage(&holder, c.id));
        EXPECT_EQ(holder.Width(), c.expectedWidth);
    }
    // A missing file, then a file that is no PNG: the resource of the same id, without any message.
    for (const char* file : {"", "1904899999.PNG"}) {
        // The first pass, with the empty name, deletes the good file; the second puts one back
        // whose content can't be decoded.
        if (*file)
            testsupport::WriteFile(folder / file, "broken");
        else
            std::filesystem::remove(folder / "1904899999.PNG");
        SkinSource = {true, folder.wide() + L"/", L".PNG"};
        CGdiPlusBmp holder;
        ASSERT_TRUE(LoadSkinImage(&holder, kResourceImage));
        EXPECT_EQ(holder.Width(), 4);
        EXPECT_EQ(holder.m_pBitmap->Pixel(0, 0), 0xFFFF0000u);
        // The lower right pixel lies in the half-transparent row, so an alpha of 128 shows that
        // transparency survives the loading.
        EXPECT_EQ(holder.m_pBitmap->Pixel(3, 2) >> 24, 128u);
    }
    EXPECT_TRUE(boxes.Shown().empty());
}

TEST_F(SkinImageTest, ImagesLoadedAgainAreOwnCopiesAndFollowTheFile) {
    // Loads of the same image reuse its decoding: each holder still gets pixels of its own, and a file
    // written anew is read anew.
    SkinSource = {true, folder.wide() + L"/", L".PNG"};
    WriteImage(folder / "1904899997.PNG", 6, 2, 0xFF102030);
    CGdiPlusBmp first, second;
    ASSERT_TRUE(LoadSkinImage(&first, 1904899997));
    ASSERT_TRUE(LoadSkinImage(&second, 1904899997));
    ASSERT_NE(first.m_pBitmap.get(), second.m_pBitmap.get());
    // Paints over the first holder's pixels only; if the two shared their memory, the second would
    // turn green as well.
    gui::Canvas(*first.m_pBitmap).FillReplace(MakeRect(0, 0, 6, 2), 0xFF00FF00);
    EXPECT_EQ(second.m_pBitmap->Pixel(0, 0), 0xFF102030u);

    // Name and size stay the same and only the colour changes, so a loader that went by those two
    // would hand out the old picture.
    WriteImage(folder / "1904899997.PNG", 6, 2, 0xFF405060);
    CGdiPlusBmp third;
    ASSERT_TRUE(LoadSkinImage(&third, 1904899997));
    EXPECT_EQ(third.m_pBitmap->Pixel(5, 1), 0xFF405060u);
}

TEST_F(SkinImageTest, FailureEmptiesTheHolderAndShowsOneBox) {
    SkinSource = {true, folder.wide() + L"/", L".PNG"};
    CGdiPlusBmp holder;
    ASSERT_TRUE(LoadSkinImage(&holder, kResourceImage));
    // The holder was filled just before, so the next check shows that a failed load empties it and
    // doesn't leave the old image there.
    EXPECT_FALSE(LoadSkinImage(&holder, 0));
    EXPECT_FALSE(holder.HasBitmap());
    // Without a holder the load fails silently: of the three failures in this test only the other
    // two show a box, hence the count of 2 below.
    EXPECT_FALSE(LoadSkinImage(nullptr, kResourceImage));
    GetTextTable().ReplaceForTests({L"a", L"b"}); // too short for the caption
    EXPECT_FALSE(LoadSkinImage(&holder, 1904899998));
    const auto shown = boxes.Shown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text, L"图片资源加载失败: ID=0\r\n");
    EXPECT_EQ(shown[0].caption, L"错误");
    EXPECT_EQ(shown[0].owner, nullptr);
    EXPECT_EQ(shown[0].style, MB_OK);
    EXPECT_EQ(shown[1].text, L"图片资源加载失败: ID=1904899998\r\n");
    // With only two texts in the table the caption's index lies past the end, and the box still
    // appears, with an empty caption.
    EXPECT_EQ(shown[1].caption, L"");
}

TEST(DibSection, RowsAreBottomUpAndOnlyThirtyTwoBitsAreMade) {
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.Attach(CreateDibSection32(&dc, 3, 4)));
    BITMAP info;
    ASSERT_EQ(GetObject(bitmap, sizeof(info), &info), static_cast<int>(sizeof(info)));
    EXPECT_EQ(info.bmWidth, 3);
    EXPECT_EQ(info.bmHeight, 4);
    EXPECT_EQ(info.bmBitsPixel, 32);
    dc.SelectObject(bitmap.m_hObject);
    dc.FillSolidRect(MakeRect(0, 3, 3, 1), RGB(1, 2, 3)); // the image's bottom row
    // Rows are counted from the bottom of the image: the fill at y = 3 of a 4-row image lands in
    // row 0, and row 3, the top one, is still blank. The fill also sets the alpha to 0xFF. Row 4
    // is past the end and gives null.
    EXPECT_EQ(DibRow(bitmap, 0)[0], 0xFF010203u);
    EXPECT_EQ(DibRow(bitmap, 3)[0], 0u);
    EXPECT_EQ(DibRow(bitmap, 4), nullptr);
    EXPECT_EQ(CreateDibSection32(&dc, -1, 4), nullptr);
}

TEST(MemryDC, BuffersTheClipBoxAndCopiesBackOnce) {
    gui::Bitmap targetPixels(50, 40);
    CDC target;
    target.AttachTarget(&targetPixels, {0, 0}, MakeRect(10, 5, 20, 10));
    {
        // An empty rectangle stands for the target's whole clip box, here x 10 to 29 and y 5 to
        // 14. The copy to the target happens when the buffer goes out of scope, which is why the
        // inner block is needed.
        CMemryDC buffer(&target, RECT{});
        EXPECT_TRUE(buffer.IsBuffering());
        EXPECT_EQ(buffer.BufferedRect(), MakeRect(10, 5, 20, 10));
        buffer.FillSolidRect(MakeRect(0, 0, 50, 40), RGB(9, 9, 9)); // clipped to the buffered rectangle
        EXPECT_EQ(targetPixels.Pixel(15, 8), 0u);                     // nothing reaches the target yet
    }
    EXPECT_EQ(targetPixels.Pixel(15, 8), 0xFF090909u);
    // The last pixel inside the clip box; x = 30 and x = 9 lie just outside and stay blank.
    EXPECT_EQ(targetPixels.Pixel(29, 14), 0xFF090909u);
    EXPECT_EQ(targetPixels.Pixel(30, 14), 0u);
    EXPECT_EQ(targetPixels.Pixel(9, 8), 0u);

    // Deleting the buffer's context first means no copy; a printer context is drawn on directly.
    {
        CMemryDC buffer(&target, MakeRect(10, 5, 5, 5));
        buffer.FillSolidRect(MakeRect(10, 5, 5, 5), RGB(200, 0, 0));
        buffer.DeleteDC();
    }
    // Still the grey from the first block, as the red fill was lost with the deleted context.
    EXPECT_EQ(targetPixels.Pixel(12, 7), 0xFF090909u);
    target.SetPrinting(true);
    {
        CMemryDC direct(&target, MakeRect(10, 5, 5, 5));
        EXPECT_FALSE(direct.IsBuffering());
        direct.FillSolidRect(MakeRect(10, 5, 5, 5), RGB(0, 0, 200));
        // Read before the block ends: on a printing target the fill shows at once, 200 being 0xC8
        // in the blue channel, and the end of the block changes nothing more.
        EXPECT_EQ(targetPixels.Pixel(12, 7), 0xFF0000C8u);
    }
    EXPECT_EQ(targetPixels.Pixel(12, 7), 0xFF0000C8u);
}
