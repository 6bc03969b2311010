#pragma once
// Keys wait for the clicks and keys before them. The reader posts clicks and keys to the UI thread, but passes each
// key to the input method as it reads it: a key typed right after a click (or after a Tab, or the Return that
// closes a box) would reach the input method before the window layer moved the keyboard for what came before it,
// and compose in the context of the field that had the keyboard then, or not compose where it should. So a key
// waits while a click or key posted before it is not handled yet, with what that handling posted in turn (the
// window layer reports it: Presenter::InputHandled), and at most kLimit: a UI thread busy elsewhere, or a modal run
// the handling started, holds no key longer. The clicks, pointer moves and focus changes read after a waiting key
// wait behind it: a click must not move the keyboard before the keys typed ahead of it are taken.
//
// The reader's alone, but for Handled, which the UI thread calls.
#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>

namespace gui {

class KeysInOrder {
public:
    static constexpr auto kLimit = std::chrono::milliseconds(300);

    // A click or key was posted to the UI thread: its number, which it carries (InputEvent::sequence).
    uint64_t Posted();
    // The UI thread handled the input numbered `sequence`, and what its handling posted.
    void Handled(uint64_t sequence);
    // Whether the event must wait; it is kept then. A key waits for the input before it, other input waits behind
    // the keys that wait; other events never wait.
    bool Hold(const XEvent& event);
    // The next kept event whose wait is over, in the order they came.
    std::optional<XEvent> TakeReady();
    // When the keys kept wait until at the latest; none when none waits.
    std::optional<std::chrono::steady_clock::time_point> WaitEnds() const;

private:
    bool Waiting() const;

    uint64_t m_posted = 0;
    std::atomic<uint64_t> m_handled{0}; // the highest number handled
    uint64_t m_awaited = 0;             // the last click or key posted
    std::chrono::steady_clock::time_point m_awaitedSince;
    std::deque<XEvent> m_events;
};

} // namespace gui
