/*
 * Answers from the update settings: one of the two ids giving at least 1 is enough, and missing
 * settings give false.
 */
#include "core/LauncherConfig.h"

#include "core/StringUtil.h"
#include "core/UpdateSetting.h"

bool IsSubPackageClient() {
    const CUpdateSetting* settings = GetUpdateSetting();
    if (settings == nullptr)
        return false;
    return StrLeadingInt(settings->m_TID) >= 1 || StrLeadingInt(settings->m_SubPackageId) >= 1;
}
