#pragma once
// Drives windows without a screen, for tests and previews: installs a manual clock and the headless presenter,
// then clicks, types and scrolls at screen points or control ids, pumps the calling thread's messages until
// none is left, advances the clock, and renders windows or the whole screen to PNG. Use it on the thread that
// owns the windows; one driver at a time.
#include "platform/gui/present/Screen.h"
#include "platform/gui/window/Input.h"
#include "platform/msg/Clock.h"

#include <filesystem>
#include <initializer_list>
#include <optional>

namespace gui {

class HeadlessDriver {
public:
    explicit HeadlessDriver(SIZE screen = {1024, 768});
    ~HeadlessDriver();
    HeadlessDriver(const HeadlessDriver&) = delete;
    HeadlessDriver& operator=(const HeadlessDriver&) = delete;

    // Dispatches queued messages until the queue stays empty; returns how many ran.
    int PumpUntilIdle();
    // Moves the clock on (due timers fire) and pumps.
    void Advance(uint64_t milliseconds);
    platform::ManualClock& Clock() { return *m_clock; }
    // How often windows asked to be shown again since the driver started.
    int PresentCount() const;
    // Where the focused text control of the top-level window last said its caret is drawn (screen coordinates),
    // which an input method would be told (CaretPlace.h); none before it said.
    std::optional<RECT> CaretOf(const CWnd& topLevel);
    // The top-level window an input method was last told has the keyboard, and whether its keys compose (a
    // password field's do not); none before any was.
    struct KeyboardPlace {
        HWND topLevel = nullptr;
        bool composes = true;
    };
    std::optional<KeyboardPlace> KeyboardTold();

    void MoveMouse(POINT screen);
    // Moves the mouse to the point and returns the cursor the window there shows (the arrow over no window).
    CursorKind CursorAt(POINT screen);
    // A click well apart in time from any other, so never the second of a double click.
    void Click(POINT screen, bool right = false);
    // A click of the middle button (the primary selection's paste).
    void MiddleClick(POINT screen);
    // Two clicks as quick as a player's double click: the window layer counts the second press as one.
    void DoubleClick(POINT screen, bool right = false);
    void Drag(POINT from, POINT to);
    void Scroll(POINT screen, int wheelDelta, bool shift = false);
    // Clicks the middle of the control `id` of `parent`; false when there is no such visible control.
    bool ClickControl(CWnd& parent, int id);
    // The middle of a window in screen coordinates.
    static POINT CentreOf(CWnd& window);
    // Each character as WM_CHAR to the focus window.
    void Type(const std::wstring& text);
    // Presses and releases the key with the keys `held` (such as VK_SHIFT, VK_CONTROL) down around it.
    void PressKey(UINT virtualKey, std::initializer_list<UINT> held = {});

    std::unique_ptr<Bitmap> Screenshot() { return ComposeScreen(); }
    bool SaveScreenshot(const std::filesystem::path& path);
    static bool SaveWindow(CWnd& window, const std::filesystem::path& path);

private:
    void Deliver(const InputEvent& event);
    void Press(POINT screen, bool right);
    class Recorder;
    std::shared_ptr<Recorder> m_recorder;
    std::shared_ptr<Presenter> m_previousPresenter;
    std::shared_ptr<platform::ManualClock> m_clock;
    std::shared_ptr<platform::Clock> m_previousClock;
    SIZE m_previousScreen;
    // The time the presses carry, in milliseconds: a clock of the input alone, apart from the timers' clock, so
    // that a test's clicks count as double clicks only when it asks for one.
    uint32_t m_inputTime = 0;
};

} // namespace gui
