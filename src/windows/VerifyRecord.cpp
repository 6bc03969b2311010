/*
 * CheckLauncherPassword compares the stored value for this launcher's name with the one expected
 * for the current key, and runs the dialog when they differ. That first read takes no lock and
 * relies on the file being replaced whole. After an accepted password, StoreVerifyRecord reads the
 * record afresh under the lock, because another launcher may have added its member while the
 * dialog was open.
 */
#include "windows/VerifyRecord.h"

#include "core/files/FileUtil.h"
#include "core/files/PathUtil.h"
#include "core/files/ProgramFolder.h"
#include "core/settings/UpdateSetting.h"
#include "core/text/JsonText.h"
#include "core/text/Logger.h"
#include "core/text/Md5.h"
#include "core/text/TextConv.h"
#include "update/LauncherAppState.h"
#include "windows/WindowSeams.h"


#include <json/writer.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cwctype>

namespace {

// An exclusive lock on "<record>.lock" for one read-modify-write of the record; waits for another holder.
class RecordLock {
public:
    // The lock sits on a file of its own because replacing the record would leave a lock on the
    // old file behind. A signal can interrupt the wait, hence the retry on EINTR. If the file
    // cannot be opened, m_fd is negative and the caller goes on without a lock.
    explicit RecordLock(const std::wstring& recordPath)
        : m_fd(open(WideToUtf8(recordPath + L".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
        if (m_fd >= 0)
            while (flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    // Closing the descriptor releases the lock; the lock file itself stays on disk.
    ~RecordLock() {
        if (m_fd >= 0)
            close(m_fd);
    }
    // A copy would close the same descriptor a second time.
    RecordLock(const RecordLock&) = delete;
    RecordLock& operator=(const RecordLock&) = delete;

private:
    int m_fd;
};

// The record in the styled form it has always had: members on lines of their own, indented by three blanks,
// "name" : "value", and a line end after the closing brace.
std::string StyledText(const Json::Value& record) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "   ";
    return Json::writeString(builder, record) + "\n";
}

} // namespace

// A path ending in "/Login.exe" gives "login", so a renamed launcher has no member yet and the
// player is asked again.
std::string VerifyRecordMember(const std::wstring& launcherPath) {
    std::wstring name = SplitPathFileName(launcherPath, false);
    for (wchar_t& c : name)
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return WideToUtf8(name);
}

std::string VerifyRecordValue(const std::string& secretKey) {
    return Md5HexUpper(secretKey, true);
}

std::wstring VerifyRecordPath(const std::wstring& programFolder) {
    return programFolder + L"/Verify.dat";
}

bool ReadVerifyRecord(const std::wstring& path, Json::Value& record) {
    const std::string text = ReadFileToString(path, kSmallFileLimit);
    if (text.empty())
        return false;
    return ParseJsonText(text, record, L"登录器验证记录 " + path);
}

bool StoreVerifyRecord(const std::wstring& path, const std::string& member, const std::string& value) {
    // Held until the function returns, so that the read and the write form one step.
    RecordLock lock(path);
    Json::Value record;
    if (!ReadVerifyRecord(path, record) || !record.isObject())
        record = Json::Value(Json::objectValue);
    record[member] = value;
    return WriteVerifyRecord(path, record);
}

bool WriteVerifyRecord(const std::wstring& path, const Json::Value& record) {
    if (ReplaceFileWhole(path, StyledText(record)))
        return true;
    LogLine(L"登录器验证记录写入失败: " + path);
    return false;
}

bool CheckLauncherPassword(CWnd* parent) {
    const CUpdateSetting* settings = GetUpdateSetting();
    if (!settings || settings->m_VerifyUrl.empty() || settings->m_Secretkey.empty())
        return true;
    const std::wstring path = VerifyRecordPath(GetProgramFolder());
    const std::string member = VerifyRecordMember(RunningLauncherPath());
    const std::string expected = VerifyRecordValue(settings->m_Secretkey);
    Json::Value record;
    if (ReadVerifyRecord(path, record) && record.isObject() && record.isMember(member) &&
        record[member].isString() && record[member].asString() == expected)
        return true;
    if (!GetWindowSeams().runPasswordDialog(parent))
        return false;
    // The result is not used: if the record cannot be written, the player still gets in and is
    // asked again next time.
    StoreVerifyRecord(path, member, expected);
    return true;
}
