#pragma once
// Double clicks as desktops count them: a press is the second of a double click when the one before it was of
// the same button on the same window, at most the double-click time earlier and a few pixels away, and was not
// itself the second of a double click (a third press starts over). Press times are the system's input times in
// milliseconds (the X server's, which wrap around after 49 days; any clock that only goes on will do).
#include "platform/gui/window/WinDefs.h"

#include <cstdint>
#include <optional>

namespace gui {

// How far apart, in pixels either way, the two presses of a double click may be.
constexpr int kDoubleClickDistance = 4;

class ClickCounter {
public:
    // Counts a press of `window` (any value naming the window it went to); true when it is a double click.
    bool Press(uintptr_t window, bool right, POINT screen, uint32_t time);
    // Forgets the last press: a press that follows is a first one.
    void Reset() { m_last.reset(); }

private:
    struct Last {
        uintptr_t window;
        bool right;
        POINT screen;
        uint32_t time;
    };
    std::optional<Last> m_last;
};

} // namespace gui

// The double-click time in milliseconds: 500 unless the desktop published another.
UINT GetDoubleClickTime();
// Sets the double-click time; 0 sets the default of 500 milliseconds back.
BOOL SetDoubleClickTime(UINT milliseconds);
