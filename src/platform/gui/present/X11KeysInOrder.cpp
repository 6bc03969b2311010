#include "platform/gui/present/X11KeysInOrder.h"

namespace gui {

uint64_t KeysInOrder::Posted() {
    m_awaited = ++m_posted;
    m_awaitedSince = std::chrono::steady_clock::now();
    return m_awaited;
}

void KeysInOrder::Handled(uint64_t sequence) {
    // Handled in the order posted, but for inputs handled inside a modal run another input started: the highest
    // counts, as everything posted before it has been taken from the queue.
    uint64_t known = m_handled.load();
    while (known < sequence && !m_handled.compare_exchange_weak(known, sequence)) {
    }
}

bool KeysInOrder::Waiting() const {
    return m_awaited > m_handled.load() && std::chrono::steady_clock::now() < m_awaitedSince + kLimit;
}

bool KeysInOrder::Hold(const XEvent& event) {
    const bool key = event.type == KeyPress || event.type == KeyRelease;
    const bool input = key || event.type == ButtonPress || event.type == ButtonRelease || event.type == MotionNotify ||
                       event.type == EnterNotify || event.type == LeaveNotify || event.type == FocusIn ||
                       event.type == FocusOut;
    if (!input || (m_events.empty() && !(key && Waiting())))
        return false;
    m_events.push_back(event);
    return true;
}

std::optional<XEvent> KeysInOrder::TakeReady() {
    if (m_events.empty() || Waiting())
        return std::nullopt;
    XEvent event = m_events.front();
    m_events.pop_front();
    return event;
}

std::optional<std::chrono::steady_clock::time_point> KeysInOrder::WaitEnds() const {
    if (m_events.empty())
        return std::nullopt;
    return m_awaitedSince + kLimit;
}

} // namespace gui
