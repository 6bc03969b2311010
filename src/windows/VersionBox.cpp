/*
 * ShowVersionBox gathers the ids from the main dialog's list and from the settings, with empty
 * text for whatever is absent. VersionBoxText then puts zeros in the gaps and converts the
 * finished GB18030 line to wide text.
 */
#include "windows/VersionBox.h"

#include "core/settings/UpdateSetting.h"
#include "core/text/TextConv.h"
#include "platform/msg/MessageBox.h"
#include "windows/OrvanceDlg.h"

#include <fmt/format.h>

#ifndef LAUNCHER_BUILD_STAMP
// Stands in when the build defines no stamp, in the same order of revision, date, time and zone.
#define LAUNCHER_BUILD_STAMP "00000000 1970-01-01 00:00:00 +0000"
#endif

namespace {

// Returns a reference to the argument or to the static zero, so the argument must outlive the use.
const std::string& OrZero(const std::string& text) {
    static const std::string zero = "0";
    return text.empty() ? zero : text;
}

} // namespace

std::wstring VersionBoxText(const std::string& agentId, const std::string& groupId, const std::string& tid,
                            const std::string& subPackageId, const std::string& build) {
    // Agent "12", no group, tid "7" and no sub-package give "pc.3,0,0,45.0.12.0.7(0)".
    const std::string text =
        fmt::format("\n            Version: {}.{}.{}.{}.{}.{}({})\n            Build: {}      \n            ", "pc",
                    "3,0,0,45", "0", OrZero(agentId), OrZero(groupId), OrZero(tid), OrZero(subPackageId), build);
    return Gb18030ToWide(text);
}

std::string BuildIdentification() {
    return LAUNCHER_BUILD_STAMP;
}

void ShowVersionBox(CWnd* parent) {
    const auto* dialog = dynamic_cast<const COrvanceDlg*>(parent);
    const ServerListData* list = dialog ? dialog->ParsedList() : nullptr;
    const CUpdateSetting* settings = GetUpdateSetting();
    const std::string none;
    const std::wstring text = VersionBoxText(
        list ? list->m_LauncherConfig.agentid : none, list ? list->m_LauncherConfig.groupid : none,
        settings ? settings->m_TID : none, settings ? settings->m_SubPackageId : none, BuildIdentification());
    MessageBox(nullptr, text, L"版本信息", MB_OK);
}
