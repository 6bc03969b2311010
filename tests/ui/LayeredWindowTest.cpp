/*
 * Checks layered windows on a headless desktop: how a background image and an opacity set a
 * window's size, alpha and pixels, and how a dialog hosted by a background window stays in step
 * with it. BackgroundWindow routes its move, size, hit-test and system-command messages to the
 * BgWnd handlers and records what comes out, so a test can compare the records after the modal
 * loop has ended. The fixture registers both dialog templates before any window is built from
 * them. The hosted-dialog test does its work inside onInit, which DoModal reaches through
 * OnInitDialog.
 */
#include "platform/gui/present/HeadlessDriver.h"
#include "support/ScriptedMessageBoxes.h"
#include "ui/LayeredWindow.h"

#include <gtest/gtest.h>

namespace {

constexpr UINT kHostedTemplate = 9101;
constexpr UINT kBackgroundTemplate = 9102;

std::unique_ptr<gui::Bitmap> Image(int width, int height, gui::Argb colour) {
    auto bitmap = std::make_unique<gui::Bitmap>(width, height);
    gui::Canvas(*bitmap).FillReplace(MakeRect(0, 0, width, height), colour);
    return bitmap;
}

// A background window that hosts a dialog and uses the shared handlers, as the launcher's background windows do.
class BackgroundWindow : public CDialog {
public:
    explicit BackgroundWindow(UINT templateId) : CDialog(templateId) {
        // Positions are read as signed values, because a window may lie left of or above the
        // desktop origin; the sizes in WM_SIZE are unsigned words.
        m_map.On(WM_MOVE, [this](WPARAM, LPARAM lParam) {
            BgWndOnMove(&hosted, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
            return 0;
        });
        m_map.On(WM_SIZE, [this](WPARAM, LPARAM lParam) {
            BgWndOnSize(&hosted, LOWORD(static_cast<uintptr_t>(lParam)), HIWORD(static_cast<uintptr_t>(lParam)));
            return 0;
        });
        // The drag in the hosted-dialog test depends on this answer: the press lands on plain
        // background, with no caption to take hold of.
        m_map.On(WM_NCHITTEST, [this](WPARAM, LPARAM lParam) {
            return BgWndOnNcHitTest(*this, {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, HTNOWHERE);
        });
        // The last argument stands in for default handling. It runs just when the handler decides
        // to call it, so defaultCommands lists the commands that were let through.
        m_map.On(WM_SYSCOMMAND, [this](WPARAM command, LPARAM lParam) {
            BgWndOnSysCommand(*this, &hosted, static_cast<UINT>(command), lParam,
                              [&] { defaultCommands.push_back(static_cast<UINT>(command)); });
            return 0;
        });
    }
    // Destroying the window in this body keeps hosted and defaultCommands alive while the last
    // messages arrive; members are destroyed after the body ends.
    ~BackgroundWindow() override { DestroyWindow(); }
    // The hosted dialog must exist and be layered before onInit runs, since onInit resizes the
    // background and expects the dialog to follow.
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        hosted.Create(kHostedTemplate, this);
        MakeWindowLayered(&hosted);
        if (onInit)
            onInit();
        return TRUE;
    }
    struct Hosted : CDialog {
        Hosted() {
            m_background = kSkinColourKey; // all see-through: input reaches the background
            m_map.On(WM_SYSCOMMAND, [this](WPARAM command, LPARAM) {
                received.push_back(static_cast<UINT>(command));
                return 0;
            });
        }
        // Holds the system commands forwarded to the hosted dialog, in order of arrival.
        std::vector<UINT> received;
    } hosted;
    std::vector<UINT> defaultCommands;
    std::function<void()> onInit;
};

class LayeredWindowTest : public ::testing::Test {
protected:
    // The hosted template is visible from the start but the background is not, so the test shows
    // the background itself before it drags.
    void SetUp() override {
        DialogTemplate hosted;
        hosted.style = WS_POPUP | WS_VISIBLE;
        hosted.size = {120, 80};
        RegisterDialogTemplate(kHostedTemplate, hosted);
        DialogTemplate background;
        background.style = WS_POPUP;
        background.exStyle = WS_EX_LAYERED;
        background.size = {120, 80};
        RegisterDialogTemplate(kBackgroundTemplate, background);
    }
    gui::HeadlessDriver driver{{400, 300}};
    testsupport::ScriptedMessageBoxes boxes;
};

} // namespace

TEST_F(LayeredWindowTest, BackgroundImageOpacityAndSize) {
    CWnd window;
    ASSERT_TRUE(window.CreateEx(WS_EX_LAYERED, L"bg", L"", WS_POPUP | WS_VISIBLE, MakeRect(30, 40, 10, 10), nullptr, 0));
    CGdiPlusBmp image;
    image.m_pBitmap = Image(90, 60, 0x80FF0000);
    // Opacity is clamped to 0..1, then scaled to a byte with the fraction dropped: 0.5 * 255 =
    // 127.5 gives 127, and 1.5 gives 255.
    struct Case {
        float opacity;
        BYTE alpha;
    } cases[] = {{1.5f, 255}, {1.0f, 255}, {0.5f, 127}, {-0.2f, 0}};
    for (const auto& c : cases) {
        ASSERT_TRUE(UpdateLayeredBackground(&window, &image, c.opacity));
        EXPECT_EQ(window.Layered().alpha, c.alpha) << c.opacity;
    }
    RECT r;
    window.GetWindowRect(&r);
    EXPECT_EQ(r, MakeRect(30, 40, 90, 60)); // sized to the image at its place
    // The loop ended with alpha 0, so full opacity is put back before the pixels are read.
    UpdateLayeredBackground(&window, &image, 1.0f);
    // The window shows the image's own alpha: half-transparent red over the desktop.
    EXPECT_EQ(window.Render()->RawPixel(10, 10), 0x80800000u);

    // An image object without a bitmap is not an error: the call succeeds and shrinks the window
    // to nothing at its old place. Null pointers do fail, without a message box.
    CGdiPlusBmp empty;
    ASSERT_TRUE(UpdateLayeredBackground(&window, &empty, 1.0f));
    window.GetWindowRect(&r);
    EXPECT_EQ(r, MakeRect(30, 40, 0, 0));
    EXPECT_FALSE(UpdateLayeredBackground(nullptr, &image, 1.0f));
    EXPECT_FALSE(UpdateLayeredBackground(&window, nullptr, 1.0f));
    EXPECT_FALSE(MakeWindowLayered(nullptr));
    EXPECT_TRUE(boxes.Shown().empty());
}

TEST_F(LayeredWindowTest, HostedDialogFollowsItsBackgroundAndIsColourKeyed) {
    BackgroundWindow background(kBackgroundTemplate);
    background.onInit = [&] {
        CGdiPlusBmp image;
        image.m_pBitmap = Image(200, 150, 0xFF204080);
        UpdateLayeredBackground(&background, &image, 1.0f);
        EXPECT_TRUE(background.hosted.GetExStyle() & WS_EX_LAYERED);
        EXPECT_EQ(background.hosted.Layered().colourKey, std::optional<COLORREF>(kSkinColourKey));
        RECT bg, dialog;
        background.GetWindowRect(&bg);
        background.hosted.GetWindowRect(&dialog);
        EXPECT_EQ(dialog, bg); // moved and sized with the background
        // Dragging anywhere on the background moves both.
        background.ShowWindow(SW_SHOW);
        background.BringWindowToTop();
        // The pointer travels 20 right and 10 down, so both windows must shift by that much and
        // keep their 200 x 150 size.
        driver.Drag({bg.left + 5, bg.top + 5}, {bg.left + 25, bg.top + 15});
        RECT moved;
        background.GetWindowRect(&moved);
        background.hosted.GetWindowRect(&dialog);
        EXPECT_EQ(moved, MakeRect(bg.left + 20, bg.top + 10, 200, 150));
        EXPECT_EQ(dialog, moved);
        // Maximise is ignored; restore goes to the hosted dialog first; close ends only this window's loop.
        background.SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE);
        background.SendMessage(WM_SYSCOMMAND, SC_RESTORE);
        background.SendMessage(WM_SYSCOMMAND, SC_CLOSE);
    };
    // SC_CLOSE was sent while the dialog was still initialising, and DoModal still returns with
    // IDCANCEL.
    EXPECT_EQ(background.DoModal(), IDCANCEL);
    // Three commands were sent and one is recorded in each list, so neither maximise nor close
    // reached the hosted dialog or default handling.
    EXPECT_EQ(background.hosted.received, std::vector<UINT>{SC_RESTORE});
    EXPECT_EQ(background.defaultCommands, std::vector<UINT>{SC_RESTORE});
}
