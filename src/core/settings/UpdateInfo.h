#pragma once
// "UpdateInfo.XML", published by the operator next to each client version list: the client version and the
// MD5 of the version list, plus the resource folders of the update.
#include "core/settings/XmlConvBase.h"

#include <string>

class CUpdateInfo final : public XmlConvBase {
public:
    CUpdateInfo();
    void RegisterFields() override;

    // group "basic"
    std::string m_strClientVer;
    std::string m_VerFileMd5;
    // group "update"
    std::string m_strFullResDir;
    std::string m_strMainMD5Dir;
};
