/*
 * Describes the update information document by tying four string members to their group, name and
 * default. The constructor sets the defaults and registers the fields, so an object is ready for
 * LoadFile at once.
 */
#include "core/settings/UpdateInfo.h"

#include "core/text/TextConv.h"

CUpdateInfo::CUpdateInfo() : m_strFullResDir("fullres"), m_strMainMD5Dir("fullres/md5") {
    CUpdateInfo::RegisterFields();
}

void CUpdateInfo::RegisterFields() {
    CClassInfo& info = m_ClassInfo;
    info.SetClassTexts(1, WideToGb18030(L"文件更新信息文件,每次从服务器下载"), "UpdateInfo", "CUpdateInfo", "",
                       WideToGb18030(L"文件更新详细配置信息"));
    AddStandardGlobalEntries(false);
    info.AddGroup("basic", "");
    info.AddGroup("update", WideToGb18030(L"更新"));

    // The number 0 or 1 picks the group in AddGroup order; a field with -1 belongs to the group of
    // the field before it, so the order of these calls matters.
    info.AddField(0, FieldString, "", "m_strClientVer", "", "", &m_strClientVer);
    info.AddField(-1, FieldString, "", "m_VerFileMd5", "", "", &m_VerFileMd5);
    info.AddField(1, FieldString, "", "m_strFullResDir", "fullres", "", &m_strFullResDir);
    info.AddField(-1, FieldString, "", "m_strMainMD5Dir", "fullres/md5", "", &m_strMainMD5Dir);
}
