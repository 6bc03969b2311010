#pragma once
// Looks at one place of an X server's screen as often as it can, from its making until Stop, on a connection of its
// own (a thread of the test), and judges every look that shows the window there: what a player would have seen at
// that moment. It keeps the first look that fails the judge, and the first look that showed the window at all.
#include "platform/gui/canvas/Bitmap.h"
#include "platform/gui/canvas/GdiTypes.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

struct _XDisplay;

namespace testsupport {

class ScreenWatch {
public:
    // A look at `place` (a picture of that rectangle); true when it passes, else `why` says what is wrong.
    using Judge = std::function<bool(const gui::Bitmap& look, std::string& why)>;

    // `shows`: whether the look shows the window at all (before its map, after its unmap it does not); `judge`: what
    // every look that shows it must pass.
    ScreenWatch(const std::string& displayName, RECT place, Judge shows, Judge judge);
    ~ScreenWatch();
    ScreenWatch(const ScreenWatch&) = delete;
    ScreenWatch& operator=(const ScreenWatch&) = delete;

    void Stop() {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    bool Opened() const { return m_display != nullptr; }
    int Looks() const { return m_looks; }
    // Looks that showed the window.
    int Shown() const { return m_shown; }
    // The first look that failed, with what was wrong and its number among the looks that showed the window (from 1);
    // null while every look passed.
    std::unique_ptr<gui::Bitmap> Failed(std::string* why = nullptr, int* number = nullptr) {
        std::lock_guard lock(m_mutex);
        if (why)
            *why = m_why;
        if (number)
            *number = m_failedNumber;
        return m_failed ? m_failed->Clone() : nullptr;
    }
    std::unique_ptr<gui::Bitmap> FirstShown() {
        std::lock_guard lock(m_mutex);
        return m_firstShown ? m_firstShown->Clone() : nullptr;
    }

private:
    void Watch();

    RECT m_place;
    Judge m_shows, m_judge;
    _XDisplay* m_display = nullptr;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_looks{0}, m_shown{0};
    std::mutex m_mutex;
    std::unique_ptr<gui::Bitmap> m_failed, m_firstShown;
    std::string m_why;
    int m_failedNumber = 0;
};

} // namespace testsupport
