/*
 * Records the server's times of button presses and uses them to tell whether a double click
 * arrived fast enough. The reader's callback adds times to a list under a lock, while Clear and
 * LastGap poll that list from the caller's side. DoubleClickDelivered empties it, sends the clicks
 * and measures the gap, up to three times.
 */
#include "support/x11/PressTimes.h"

#include "support/WaitUntil.h"
#include "support/x11/XInput.h"

#include <cstdint>
#include <iostream>
#include <thread>

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

namespace testsupport {

PressTimes::PressTimes(const std::string& display) {
    m_display = XOpenDisplay(display.c_str());
    if (!m_display)
        return;
    int event = 0, error = 0, major = 2, minor = 0;
    if (!XQueryExtension(m_display, "XInputExtension", &m_opcode, &event, &error) ||
        XIQueryVersion(m_display, &major, &minor) != Success)
        return;
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawButtonPress);
    XIEventMask mask{XIAllMasterDevices, sizeof bits, bits};
    XISelectEvents(m_display, DefaultRootWindow(m_display), &mask, 1);
    // The server has the selection before the constructor goes on, so presses sent later are
    // reported.
    XSync(m_display, False);
    m_reader.Start(m_display, [this](XEvent& event) {
        XGenericEventCookie& cookie = event.xcookie;
        // Returns early only when no event data was fetched; data that was fetched must be freed
        // at the end.
        if (cookie.type != GenericEvent || cookie.extension != m_opcode || !XGetEventData(m_display, &cookie))
            return;
        if (cookie.evtype == XI_RawButtonPress) {
            const auto* raw = static_cast<const XIRawEvent*>(cookie.data);
            // Buttons 4 to 7 are wheel turns, not presses.
            if (raw->detail < 4 || raw->detail > 7) {
                std::lock_guard guard(m_lock);
                m_times.push_back(raw->time);
            }
        }
        XFreeEventData(m_display, &cookie);
    });
}

PressTimes::~PressTimes() {
    m_reader.Stop();
    if (m_display)
        XCloseDisplay(m_display);
}

void PressTimes::Clear() {
    // A press the server has handled reaches the recorder's thread a moment later: wait until none came for 100 ms,
    // so that a press sent before is not taken for one sent after.
    size_t seen = SIZE_MAX;
    auto quietSince = std::chrono::steady_clock::now();
    WaitUntil(
        [&] {
            std::lock_guard guard(m_lock);
            const auto now = std::chrono::steady_clock::now();
            // The first check always differs from SIZE_MAX, so the quiet time starts there.
            if (m_times.size() != seen) {
                seen = m_times.size();
                quietSince = now;
            }
            return now - quietSince >= std::chrono::milliseconds(100);
        },
        std::chrono::seconds(2));
    std::lock_guard guard(m_lock);
    m_times.clear();
}

std::optional<unsigned long> PressTimes::LastGap(std::chrono::milliseconds limit) {
    std::optional<unsigned long> gap;
    WaitUntil(
        [&] {
            std::lock_guard guard(m_lock);
            // The gap is between the last two presses: 5000 and 5120 give 120 ms.
            if (m_times.size() >= 2)
                gap = m_times.back() - m_times[m_times.size() - 2];
            return gap.has_value();
        },
        limit);
    return gap;
}

bool DoubleClickDelivered(_XDisplay* display, PressTimes& presses, POINT at, unsigned gapMs,
                          unsigned long doubleClickMs) {
    // Without a recorder the clicks are sent once and taken as delivered, unmeasured.
    if (!presses.Running()) {
        DoubleClickAt(display, at, gapMs);
        return true;
    }
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Keeps the last press of a failed attempt from pairing with the first of the next: a
        // limit of 500 ms means a pause of 1000.
        if (attempt > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(2 * doubleClickMs));
        presses.Clear();
        DoubleClickAt(display, at, gapMs);
        const std::optional<unsigned long> gap = presses.LastGap();
        if (gap && *gap < doubleClickMs)
            return true;
        std::cout << "a double click sent " << gapMs << " ms apart came "
                  << (gap ? std::to_string(*gap) + " ms" : std::string("with no second press")) << " apart\n";
    }
    return false;
}

} // namespace testsupport
