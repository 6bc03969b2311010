/*
 * Asks for the settings anew on each call and compares two of their texts as leading numbers.
 */
#include "core/serverlist/LauncherConfig.h"

#include "core/text/StringUtil.h"
#include "core/settings/UpdateSetting.h"

bool IsSubPackageClient() {
    const CUpdateSetting* settings = GetUpdateSetting();
    if (settings == nullptr)
        return false;
    return StrLeadingInt(settings->m_TID) >= 1 || StrLeadingInt(settings->m_SubPackageId) >= 1;
}
