#pragma once
// Base of every settings class. A subclass declares its members as plain data, gives them their initial values
// in its constructor and describes them once in RegisterFields; the class description then loads and saves them.
// The description points at this object's members, so a settings object is never copied or moved.
#include "core/settings/ClassInfo.h"

#include <string>

class XmlConvBase {
public:
    XmlConvBase() = default;
    virtual ~XmlConvBase() = default;
    XmlConvBase(const XmlConvBase&) = delete;
    XmlConvBase& operator=(const XmlConvBase&) = delete;

    // Remembers the path (also when loading fails) and loads class 1 of the file.
    virtual bool LoadFile(const std::wstring& path);
    // Writes a new file; an empty path means the one last given to LoadFile. False when both are empty.
    virtual bool SaveFile(const std::wstring& path);
    virtual void RegisterFields() = 0;

    CClassInfo m_ClassInfo;
    std::wstring m_FilePath;

protected:
    // The global entries every settings class writes, each with an empty description; some classes start them
    // with ("include", "wtypes").
    void AddStandardGlobalEntries(bool withWtypes);
};
