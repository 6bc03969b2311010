#pragma once
// Captures the debugger output (where the log goes while no log file is set) for the life of the object, so a
// test can check that a refusal was logged. Any thread may write while it is installed.
#include "core/text/TextConv.h"
#include "platform/os/DebugOutput.h"

#include <mutex>
#include <string>
#include <vector>

namespace testsupport {

class DebugLines {
public:
    DebugLines() {
        m_previous = platform::SetDebugSink([this](const std::wstring& line) {
            std::lock_guard guard(m_lock);
            m_lines.push_back(line);
        });
    }
    ~DebugLines() { platform::SetDebugSink(m_previous); }
    DebugLines(const DebugLines&) = delete;
    DebugLines& operator=(const DebugLines&) = delete;

    // True when a line written so far holds `text`.
    bool Contains(const std::wstring& text) const {
        std::lock_guard guard(m_lock);
        for (const std::wstring& line : m_lines)
            if (line.find(text) != std::wstring::npos)
                return true;
        return false;
    }

    // How many lines written so far hold `text`.
    int Count(const std::wstring& text) const {
        std::lock_guard guard(m_lock);
        int count = 0;
        for (const std::wstring& line : m_lines)
            count += line.find(text) != std::wstring::npos ? 1 : 0;
        return count;
    }

    // Every line written so far, one after another, for a failure's message.
    std::string Text() const {
        std::lock_guard guard(m_lock);
        std::string text;
        for (const std::wstring& line : m_lines)
            text += WideToUtf8(line) + "\n";
        return text;
    }

private:
    mutable std::mutex m_lock;
    std::vector<std::wstring> m_lines;
    platform::DebugSink m_previous;
};

} // namespace testsupport
