#pragma once
// The X server's times of the button presses on a display, read as raw input events (XInput 2), which every
// client may read beside the program under test: the gap between two presses as the program was given it. On a
// loaded machine the server can run late and deliver a press later than a test asked, so a double click the test
// sent can reach the program as two clicks; a test reads the gap here to tell that from a fault of the program.
// Its own connection and thread. Xlib stays out of this header.
#include "platform/gui/window/WinDefs.h"
#include "support/x11/XEventThread.h"

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

class PressTimes {
public:
    // Connects to the display and starts recording; Running() is false when that failed (no XInput 2).
    explicit PressTimes(const std::string& display);
    ~PressTimes();
    PressTimes(const PressTimes&) = delete;
    PressTimes& operator=(const PressTimes&) = delete;

    bool Running() const { return m_reader.Running(); }
    // Forgets the presses recorded so far, once the presses sent before have reached the recorder.
    void Clear();
    // The server's milliseconds between the last two presses, once at least two were recorded since Clear (waiting
    // up to `limit` for them); nothing when they did not come.
    std::optional<unsigned long> LastGap(std::chrono::milliseconds limit = std::chrono::seconds(5));

private:
    _XDisplay* m_display = nullptr;
    int m_opcode = 0;
    std::mutex m_lock;
    std::vector<unsigned long> m_times;
    XEventThread m_reader;
};

// A double click at `at`, its clicks `gapMs` apart, sent again (up to three times) while the server delivered its
// presses `doubleClickMs` or more apart, as a loaded machine can; false when every try came too far apart. Each try
// comes well after the one before, so no press of one pairs with a press of another. Without XInput 2 the gap is
// taken as sent. 500 ms is the double-click time when no desktop setting is published.
bool DoubleClickDelivered(_XDisplay* display, PressTimes& presses, POINT at, unsigned gapMs,
                          unsigned long doubleClickMs = 500);

} // namespace testsupport
