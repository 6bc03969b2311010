/*
 * Chooses the skin folder by checking candidates against the layout file names in the window
 * table. A candidate missing even one layout is passed over as a whole, so layouts of two skins
 * are never mixed.
 */
#include "ui/SkinFolder.h"

#include "core/files/PathUtil.h"
#include "core/files/ProgramFolder.h"
#include "core/settings/UpdateSetting.h"
#include "core/text/Logger.h"
#include "core/text/TextConv.h"
#include "ui/SkinTables.h"

#include <filesystem>
#include <system_error>

namespace {

// An error while checking counts as "not there" instead of throwing.
bool PathExists(const std::wstring& path) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::path(WideToUtf8(path)), error);
}

} // namespace

bool SkinDirComplete(const std::wstring& folder) {
    if (folder.empty() || !PathExists(folder))
        return false;
    for (const SkinWindowEntry& entry : SkinWindowTable()) {
        // The file name is appended directly, hence the separator the folder must end with. The
        // table's end row has no file name and is skipped.
        if (!entry.layoutFile.empty() && !PathExists(folder + entry.layoutFile))
            return false;
    }
    return true;
}

std::wstring FindSkinDir() {
    const std::wstring programFolder = GetProgramFolder();
    const CUpdateSetting* settings = GetUpdateSetting();
    const std::string group = settings ? settings->m_strGroupID : std::string();
    // The group id comes from the settings document and becomes one folder name; anything that could step out
    // of the "Extra" folder is refused.
    if (group.empty() || IsSafePathSegment(group)) {
        // Without settings the group is empty and the path contains "Extra//OrvanceUI/", which the
        // system reads as "Extra/OrvanceUI/".
        const std::wstring candidate = programFolder + L"/Extra/" + ToWide(CP_GB18030, group) + L"/OrvanceUI/";
        if (SkinDirComplete(candidate))
            return candidate;
    } else {
        WriteLog(0, L"skin folder: group id is not a plain folder name, Extra skin skipped");
    }
    const std::wstring candidate = programFolder + L"/OrvanceUI/";
    if (SkinDirComplete(candidate))
        return candidate;
    return {};
}
