/*
 * Passes loading and saving on to the class description, which knows the members a subclass
 * registered, and keeps the path of the last load as the default target for saving.
 */
#include "core/settings/XmlConvBase.h"

bool XmlConvBase::LoadFile(const std::wstring& path) {
    m_FilePath = path;
    return m_ClassInfo.LoadValue(path, 1);
}

bool XmlConvBase::SaveFile(const std::wstring& path) {
    // Saving to another path leaves m_FilePath as it is, so a later save with an empty path goes
    // to the loaded file again.
    const std::wstring& target = path.empty() ? m_FilePath : path;
    if (target.empty())
        return false;
    return m_ClassInfo.SaveFile(target);
}

void XmlConvBase::AddStandardGlobalEntries(bool withWtypes) {
    if (withWtypes)
        m_ClassInfo.AddGlobalEntry("include", "wtypes", "");
    m_ClassInfo.AddGlobalEntry("include", "GlobalDefs", "");
    m_ClassInfo.AddGlobalEntry("include", "ClassInfo", "");
    m_ClassInfo.AddGlobalEntry("includestd", "string", "");
    m_ClassInfo.AddGlobalEntry("using", "std::string", "");
}
