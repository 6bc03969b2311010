/*
 * A thread takes pictures of one place back to back until stopped, and keeps the first shown and
 * first failing ones under a mutex.
 */
#include "windows/e2e/ScreenWatch.h"

#include "support/x11/XInput.h"

#include <X11/Xlib.h>

namespace testsupport {

ScreenWatch::ScreenWatch(const std::string& displayName, RECT place, Judge shows, Judge judge)
    : m_place(place), m_shows(std::move(shows)), m_judge(std::move(judge)) {
    m_display = XOpenDisplay(displayName.c_str());
    if (m_display)
        m_thread = std::thread([this] { Watch(); });
}

ScreenWatch::~ScreenWatch() {
    // The thread uses the connection until it is joined, so closing must come after.
    Stop();
    if (m_display)
        XCloseDisplay(m_display);
}

void ScreenWatch::Watch() {
    while (!m_stop) {
        std::unique_ptr<gui::Bitmap> look = Screenshot(m_display, 0, m_place);
        ++m_looks;
        std::string why;
        if (!look || !m_shows(*look, why))
            continue;
        const int number = ++m_shown;
        const bool passes = m_judge(*look, why);
        // Locked only after judging, so a slow judge does not hold up readers.
        std::lock_guard lock(m_mutex);
        // Cloned, as the same look may be moved into m_failed below.
        if (!m_firstShown)
            m_firstShown = look->Clone();
        if (!passes && !m_failed) {
            m_failed = std::move(look);
            m_why = why;
            m_failedNumber = number;
        }
    }
}

} // namespace testsupport
