#include "platform/gui/controls/Static.h"
#include "platform/gui/present/HeadlessDriver.h"
#include "support/ScriptedMessageBoxes.h"
#include "ui/ControlBackground.h"
#include "ui/GdipCtrlBase.h"
#include "ui/SkinImage.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t kResourceImage = 1904899999; // 4 x 3: red, green, half-transparent blue rows

// A static control that paints the owner's background slice behind itself, as the skinned statics do.
class SliceStatic : public CStatic, public CGdipCtrlBase {
public:
    explicit SliceStatic(int offset) : m_offset(offset) {
        m_map.On(WM_PAINT, [this](WPARAM wParam, LPARAM) {
            if (CDC* dc = CDC::FromHandle(reinterpret_cast<HDC>(wParam)))
                painted.push_back(m_slice.Paint(*dc, m_BgImageId, *this, m_offset));
            return 0;
        });
    }
    ~SliceStatic() override { DestroyWindow(); }
    void PreSubclassWindow() override { AttachHwnd(m_hWnd); }
    std::vector<bool> painted;

private:
    BackgroundSlice m_slice;
    int m_offset;
};

// A static that keeps a snapshot of its parent when the parent reflects the colour message to it.
class SnapshotStatic : public CStatic {
public:
    SnapshotStatic() {
        m_map.On(WM_REFLECT_BASE + WM_CTLCOLORSTATIC, [this](WPARAM, LPARAM) {
            RECT client;
            GetClientRect(&client);
            snapshot.Take(*this, client.Width(), client.Height());
            return 0;
        });
    }
    ~SnapshotStatic() override { DestroyWindow(); }
    ParentSnapshot snapshot;
};

class Painted : public CWnd {
public:
    COLORREF colour = RGB(0, 128, 0);
    Painted() {
        m_map.On(WM_ERASEBKGND, [this](WPARAM wParam, LPARAM) {
            RECT client;
            GetClientRect(&client);
            CDC::FromHandle(reinterpret_cast<HDC>(wParam))->FillSolidRect(client, colour);
            return 1;
        });
    }
    ~Painted() override { DestroyWindow(); }
};

} // namespace

TEST(GdipCtrlBase, DefaultsAndSizing) {
    gui::HeadlessDriver driver;
    CGdipCtrlBase base;
    EXPECT_EQ(base.GetWidth(), 0);
    EXPECT_EQ(base.m_UIID, "");
    EXPECT_TRUE(base.IsEnabled());
    EXPECT_FALSE(base.UseLayoutSize());
    EXPECT_EQ(base.m_BgImageId, 0);
    EXPECT_FALSE(base.LoadImages(kResourceImage));
    base.SetUIID("btnStart");
    base.SetUIID(base.m_UIID);
    EXPECT_EQ(base.m_UIID, "btnStart");
    base.SetSize(80, 24);
    base.ApplySize(); // no window: nothing happens
    int w = 0, h = 0;
    base.GetSize(w, h);
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(80, 24));

    CWnd window;
    window.CreateEx(0, L"ctl", L"", WS_POPUP, MakeRect(5, 6, 10, 10), nullptr, 0);
    base.AttachHwnd(window.m_hWnd);
    base.ApplySize();
    RECT r;
    window.GetWindowRect(&r);
    EXPECT_EQ(r, MakeRect(5, 6, 80, 24));
}

TEST(ControlBackground, SliceAppearsOnceTheIdIsSetAndFailuresAreReportedOnce) {
    gui::HeadlessDriver driver({400, 300});
    testsupport::ScriptedMessageBoxes boxes;
    SkinSource = {};
    Painted parent;
    parent.CreateEx(0, L"parent", L"", WS_POPUP | WS_VISIBLE, MakeRect(0, 0, 50, 50), nullptr, 0);
    SliceStatic plain(0), shifted(3);
    plain.CreateEx(0, L"Static", L"", WS_CHILD | WS_VISIBLE | SS_OWNERDRAW, MakeRect(0, 1, 2, 1), &parent, 1);
    shifted.CreateEx(0, L"Static", L"", WS_CHILD | WS_VISIBLE | SS_OWNERDRAW, MakeRect(0, 0, 1, 1), &parent, 2);

    auto frame = parent.Render();
    EXPECT_EQ(plain.painted, std::vector<bool>{false}); // laid out before the owner gave the id
    EXPECT_EQ(frame->Pixel(0, 1), gui::FromColorref(RGB(0, 128, 0)));

    plain.SetBgImageId(static_cast<int32_t>(kResourceImage));
    shifted.SetBgImageId(static_cast<int32_t>(kResourceImage));
    frame = parent.Render();
    EXPECT_EQ(plain.painted.back(), true);
    EXPECT_EQ(frame->Pixel(0, 1), 0xFF00FF00u); // the image's row 1 under the control's row 1
    EXPECT_EQ(frame->Pixel(1, 1), 0xFF00FF00u);
    // Three pixels right and down: (3, 3) is outside the 4 x 3 image, so the shifted control shows the parent.
    EXPECT_EQ(frame->Pixel(0, 0), gui::FromColorref(RGB(0, 128, 0)));

    // An image that does not load: one box, whatever the number of paints.
    plain.SetBgImageId(1904899998);
    for (int i = 0; i < 3; ++i)
        parent.Render();
    EXPECT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(plain.painted.back(), false);
}

TEST(ControlBackground, ParentSnapshotKeepsWhatTheParentHadPainted) {
    gui::HeadlessDriver driver({400, 300});
    Painted parent;
    parent.CreateEx(0, L"parent", L"", WS_POPUP | WS_VISIBLE, MakeRect(0, 0, 60, 40), nullptr, 0);
    SnapshotStatic label;
    label.CreateEx(0, L"Static", L"", WS_CHILD | WS_VISIBLE, MakeRect(10, 10, 20, 10), &parent, 3);
    parent.Render();
    ASSERT_TRUE(label.snapshot.Taken());
    EXPECT_EQ(label.snapshot.Dc().Target()->Pixel(5, 5), gui::FromColorref(RGB(0, 128, 0)));
    parent.colour = RGB(255, 0, 0);
    parent.Render();
    EXPECT_EQ(label.snapshot.Dc().Target()->Pixel(5, 5), gui::FromColorref(RGB(0, 128, 0)));
}
