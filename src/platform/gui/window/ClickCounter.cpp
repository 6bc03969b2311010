#include "platform/gui/window/ClickCounter.h"

#include <atomic>
#include <cstdlib>

namespace {

constexpr UINT kDefaultDoubleClickTime = 500;
std::atomic<UINT> g_doubleClickTime{kDefaultDoubleClickTime};

} // namespace

namespace gui {

bool ClickCounter::Press(uintptr_t window, bool right, POINT screen, uint32_t time) {
    // Unsigned subtraction keeps the gap right across the wrap of the server's clock; an earlier time gives a
    // huge gap.
    const bool twice = m_last && m_last->window == window && m_last->right == right &&
                       std::abs(screen.x - m_last->screen.x) <= kDoubleClickDistance &&
                       std::abs(screen.y - m_last->screen.y) <= kDoubleClickDistance &&
                       time - m_last->time <= GetDoubleClickTime();
    if (twice)
        m_last.reset();
    else
        m_last = Last{window, right, screen, time};
    return twice;
}

} // namespace gui

UINT GetDoubleClickTime() {
    return g_doubleClickTime.load();
}

BOOL SetDoubleClickTime(UINT milliseconds) {
    g_doubleClickTime = milliseconds ? milliseconds : kDefaultDoubleClickTime;
    return TRUE;
}
