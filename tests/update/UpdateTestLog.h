#pragma once
// Sends the launcher's log to a file of the test for the lifetime of the object, and reads it back.
#include "core/text/Logger.h"
#include "core/text/TextConv.h"
#include "support/TempDir.h"

#include <string>

class UpdateTestLog {
public:
    explicit UpdateTestLog(const testsupport::TempDir& dir)
        : m_path(dir / "launcher.log"), m_previous(GetLogFilePath()) {
        SetLogFilePath(m_path.wstring());
    }
    ~UpdateTestLog() { SetLogFilePath(m_previous); }
    UpdateTestLog(const UpdateTestLog&) = delete;
    UpdateTestLog& operator=(const UpdateTestLog&) = delete;

    std::wstring Text() const {
        FlushLog();
        return Gb18030ToWide(testsupport::ReadFile(m_path));
    }

private:
    std::filesystem::path m_path;
    std::wstring m_previous;
};
