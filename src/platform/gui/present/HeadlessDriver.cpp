/*
 * Stands in for screen, clock and player while a driver lives: the constructor swaps in its own
 * presenter, clock and screen size, and the destructor puts the former ones back. The mouse and
 * key gestures are built from input events that go through Deliver, which pumps the message queue
 * on both sides of the event. What the windows report meanwhile lands in the Recorder, keyed by
 * top-level handle, and the queries for cursor, caret and keyboard read it there.
 */
#include "platform/gui/present/HeadlessDriver.h"

#include "platform/gui/window/ClickCounter.h"
#include "platform/gui/window/Dialog.h"

#include <atomic>
#include <iterator>
#include <map>
#include <mutex>

namespace gui {

// Counts what windows ask to show and keeps the cursor each top-level window shows; the pixels are made when a
// test asks for them.
class HeadlessDriver::Recorder : public Presenter {
public:
    void WindowChanged(CWnd&) override { ++presents; }
    void WindowDestroyed(CWnd& topLevel) override {
        std::lock_guard guard(lock);
        // Dropped with the window, so that a later window given the same handle starts with no
        // cursor or caret on record.
        cursors.erase(topLevel.m_hWnd);
        carets.erase(topLevel.m_hWnd);
    }
    void CursorChanged(CWnd& topLevel, CursorKind cursor) override {
        std::lock_guard guard(lock);
        cursors[topLevel.m_hWnd] = cursor;
    }
    void CaretPlaced(CWnd& topLevel, const RECT& caret) override {
        std::lock_guard guard(lock);
        carets[topLevel.m_hWnd] = caret;
    }
    void KeyboardMoved(CWnd& topLevel, bool composes) override {
        std::lock_guard guard(lock);
        keyboard = HeadlessDriver::KeyboardPlace{topLevel.m_hWnd, composes};
    }
    std::optional<RECT> CaretOf(HWND topLevel) {
        std::lock_guard guard(lock);
        auto it = carets.find(topLevel);
        return it == carets.end() ? std::nullopt : std::optional<RECT>(it->second);
    }
    CursorKind CursorOf(HWND topLevel) {
        std::lock_guard guard(lock);
        auto it = cursors.find(topLevel);
        return it == cursors.end() ? CursorKind::Arrow : it->second;
    }
    // Atomic because it is counted and read without the lock that guards the members below.
    std::atomic<int> presents{0};
    std::mutex lock;
    std::map<HWND, CursorKind> cursors;
    std::map<HWND, RECT> carets;
    std::optional<HeadlessDriver::KeyboardPlace> keyboard;
};

HeadlessDriver::HeadlessDriver(SIZE screen)
    : m_recorder(std::make_shared<Recorder>()), m_clock(std::make_shared<platform::ManualClock>(1000)),
      m_previousScreen(ScreenSize()) {
    // The former screen size was already read in the initialiser list, before SetScreenSize below
    // replaces it.
    m_previousPresenter = SetPresenter(m_recorder);
    m_previousClock = platform::SetClock(m_clock);
    SetScreenSize(screen);
    ResetInputState();
}

HeadlessDriver::~HeadlessDriver() {
    // Done first, while the recorder and the manual clock are still the installed ones.
    ResetInputState();
    SetPresenter(m_previousPresenter);
    platform::SetClock(m_previousClock);
    SetScreenSize(m_previousScreen);
}

int HeadlessDriver::PumpUntilIdle() {
    int total = 0;
    // A handler may post further messages, so passes repeat until one runs nothing: passes of 3, 1
    // and 0 messages return 4. A window that posts anew in every pass would keep this from
    // returning.
    for (int ran = PumpPending(); ran > 0; ran = PumpPending())
        total += ran;
    return total;
}

void HeadlessDriver::Advance(uint64_t milliseconds) {
    // The clock takes the whole step before any message runs, so handlers see the end time and not
    // the moments between.
    m_clock->Advance(milliseconds);
    PumpUntilIdle();
}

std::optional<RECT> HeadlessDriver::CaretOf(const CWnd& topLevel) {
    return m_recorder->CaretOf(topLevel.m_hWnd);
}

std::optional<HeadlessDriver::KeyboardPlace> HeadlessDriver::KeyboardTold() {
    std::lock_guard guard(m_recorder->lock);
    return m_recorder->keyboard;
}

int HeadlessDriver::PresentCount() const {
    return m_recorder->presents.load();
}

void HeadlessDriver::Deliver(const InputEvent& event) {
    // Messages still queued are handled first, so the event meets the windows in their settled
    // state; the second pump lets its effects finish before the caller looks.
    PumpUntilIdle();
    DeliverInput(event);
    PumpUntilIdle();
}

void HeadlessDriver::MoveMouse(POINT screen) {
    Deliver({InputEvent::Kind::MouseMove, screen});
}

CursorKind HeadlessDriver::CursorAt(POINT screen) {
    MoveMouse(screen);
    // Looked up after the move, whose handling may itself open or close a window. A window that
    // never reported a cursor counts as showing the arrow.
    CWnd* top = TopLevelAt(screen);
    return top ? m_recorder->CursorOf(top->m_hWnd) : CursorKind::Arrow;
}

void HeadlessDriver::Press(POINT screen, bool right) {
    InputEvent press{InputEvent::Kind::ButtonDown, screen, right};
    // Only presses carry the input time; each caller sets how far it lies from the press before.
    press.time = m_inputTime;
    Deliver(press);
}

void HeadlessDriver::Click(POINT screen, bool right) {
    // One millisecond more than the double-click time: at 500 ms the press comes 501 ms after the
    // last one. Only the input time moves, so no timer falls due.
    m_inputTime += GetDoubleClickTime() + 1;
    MoveMouse(screen);
    Press(screen, right);
    Deliver({InputEvent::Kind::ButtonUp, screen, right});
}

void HeadlessDriver::MiddleClick(POINT screen) {
    m_inputTime += GetDoubleClickTime() + 1;
    MoveMouse(screen);
    for (const auto kind : {InputEvent::Kind::ButtonDown, InputEvent::Kind::ButtonUp}) {
        InputEvent event{kind, screen};
        event.middle = true;
        event.time = m_inputTime;
        Deliver(event);
    }
}

void HeadlessDriver::DoubleClick(POINT screen, bool right) {
    Click(screen, right);
    // A fifth of the limit, 100 ms at 500, keeps the second press well inside the double-click
    // time of the first.
    m_inputTime += GetDoubleClickTime() / 5;
    Press(screen, right);
    Deliver({InputEvent::Kind::ButtonUp, screen, right});
}

void HeadlessDriver::Drag(POINT from, POINT to) {
    m_inputTime += GetDoubleClickTime() + 1;
    MoveMouse(from);
    Press(from, false);
    // A stop halfway gives the window a move under way before the final one: from (10, 10) to (50,
    // 30) it passes (30, 20).
    Deliver({InputEvent::Kind::MouseMove, POINT{(from.x + to.x) / 2, (from.y + to.y) / 2}});
    Deliver({InputEvent::Kind::MouseMove, to});
    Deliver({InputEvent::Kind::ButtonUp, to});
}

void HeadlessDriver::Scroll(POINT screen, int wheelDelta, bool shift) {
    MoveMouse(screen);
    InputEvent event{InputEvent::Kind::Wheel, screen};
    event.wheelDelta = wheelDelta;
    event.shift = shift;
    Deliver(event);
}

POINT HeadlessDriver::CentreOf(CWnd& window) {
    RECT r;
    window.GetWindowRect(&r);
    // Half sizes round down: a window from 100 to 131 is 31 wide, and its centre is at 115.
    return POINT{r.left + r.Width() / 2, r.top + r.Height() / 2};
}

bool HeadlessDriver::ClickControl(CWnd& parent, int id) {
    CWnd* control = parent.GetDlgItem(id);
    if (!control || !control->IsWindowVisible())
        return false;
    // The click goes to a screen point, not to the control itself, so a window lying over that
    // point would get it. True means the click was delivered, not that the control acted on it.
    Click(CentreOf(*control));
    return true;
}

void HeadlessDriver::Type(const std::wstring& text) {
    for (wchar_t c : text) {
        // Only the character event is sent, with no key down or up around it; code that watches
        // for keys needs PressKey.
        InputEvent event{InputEvent::Kind::Char};
        event.key = static_cast<UINT>(c);
        Deliver(event);
    }
}

void HeadlessDriver::PressKey(UINT virtualKey, std::initializer_list<UINT> held) {
    const auto deliver = [&](InputEvent::Kind kind, UINT key) {
        InputEvent event{kind};
        event.key = key;
        Deliver(event);
    };
    for (UINT key : held)
        deliver(InputEvent::Kind::KeyDown, key);
    deliver(InputEvent::Kind::KeyDown, virtualKey);
    deliver(InputEvent::Kind::KeyUp, virtualKey);
    // Released in reverse order, as nested keys are: Control then Shift down gives Shift then
    // Control up.
    for (auto it = std::rbegin(held); it != std::rend(held); ++it)
        deliver(InputEvent::Kind::KeyUp, *it);
}

bool HeadlessDriver::SaveScreenshot(const std::filesystem::path& path) {
    return Screenshot()->SavePng(path);
}

bool HeadlessDriver::SaveWindow(CWnd& window, const std::filesystem::path& path) {
    return window.Render()->SavePng(path);
}

} // namespace gui
