#pragma once
// The class description behind every settings class: the class lists its members once (name, type code, group,
// default text, comment, address) and the description reads them from an XML settings file or text, writes
// them to a new file, or writes them back into an existing file.
//
// File layout (printed by TinyXML, four blanks per level, LF line ends):
//   <?xml version="1.0" encoding="GB2312" standalone="yes" ?>
//   <root desc=".." ver="1">
//       <global> <data type="include" name="GlobalDefs" desc="" /> ... </global>
//       <class classfile=".." name=".." [eref=".."] desc="..">
//           <group name=".." desc="..">
//               <data type="int" name="m_X" value="0" desc="" />
//               <data type="vector" eref="string" name="m_V" value="" desc=""> <vec value=".." /> </data>
#include <string>
#include <variant>
#include <vector>

class TiXmlDocument;
class TiXmlElement;

// Type codes of the members and their type texts in files.
enum FieldType : int {
    FieldInt = 1,    // "int": 32-bit signed integer
    FieldEnum = 2,   // "enum": one enumerated value, written by name
    FieldComb = 3,   // "comb": a combination of flag values, written as names joined by '|'
    FieldString = 4, // "string": narrow text
    FieldBool = 5,   // "bool": "true" or "false"
    FieldFloat = 6,  // "float": written with "%f"
    FieldVector = 7, // "vector": dynamic array of the element type that the type argument names
};

// Where a member lives. The engine only reaches a member through the alternative that its type code (and, for
// vectors, the element type) calls for, so a description never reinterprets one type as another.
using MemberAddress = std::variant<std::monostate, int*, std::string*, bool*, float*, std::vector<int>*,
                                   std::vector<std::string>*, std::vector<bool>*, std::vector<float>*>;

struct CClassGlobalEntry {
    std::string kind; // "include", "includestd" or "using"
    std::string text;
    std::string desc;
};

struct CClassGroupDesc {
    std::string name;
    std::string desc;
};

struct CFieldDesc {
    int groupIndex = -1;     // position of the group this member opens, or -1: same group as the member before
    int typeCode = 0;        // FieldType
    std::string typeArg;     // enum type name (enum, comb) or element type (vector); written as "eref" when set
    std::string name;        // XML name, matched exactly
    std::string defaultText; // recorded only; for enum and comb vectors the elements' enum type name
    std::string comment;     // written as "desc"
    MemberAddress address;
};

class CClassInfo {
public:
    CClassInfo() = default;
    // The member addresses belong to one object; a copy would point into the wrong one.
    CClassInfo(const CClassInfo&) = delete;
    CClassInfo& operator=(const CClassInfo&) = delete;

    // Sets the registered members from the n-th (1-based) "class" element of a file or of XML text. False, with
    // every member unchanged, when the document does not load or its root, version or class name do not match.
    bool LoadValue(const std::wstring& path, int classNumber);
    bool LoadValueFromText(const std::string& text, int classNumber);
    // Writes a new file with the header and the class holding every member's current value.
    bool SaveFile(const std::wstring& path) const;
    // Writes the members' current values into an existing file, leaving everything else in it as it was.
    bool UpdateFile(const std::wstring& path, int classNumber) const;

    // Registration; appending order is file order.
    void SetClassTexts(int version, const std::string& rootDesc, const std::string& classFile,
                       const std::string& className, const std::string& enumFileRef, const std::string& classDesc);
    void AddGlobalEntry(const std::string& kind, const std::string& text, const std::string& desc);
    void AddGroup(const std::string& name, const std::string& desc);
    void AddField(int groupIndex, int typeCode, const std::string& typeArg, const std::string& name,
                  const std::string& defaultText, const std::string& comment, MemberAddress address);

    int m_Version = 0;
    std::string m_RootDesc;
    std::string m_ClassFile;
    std::string m_ClassName;
    std::string m_EnumFileRef;
    std::string m_ClassDesc;
    std::vector<CClassGlobalEntry> m_Globals;
    std::vector<CClassGroupDesc> m_Groups;
    std::vector<CFieldDesc> m_Fields;

private:
    TiXmlElement* WriteHeader(TiXmlDocument& document) const;
    void WriteClassElement(TiXmlElement& parent) const;
    void WriteVectorElements(TiXmlElement& data, const CFieldDesc& field) const;
    bool LoadFromRoot(const TiXmlElement& root, int classNumber);
    bool UpdateFromRoot(TiXmlElement& root, int classNumber) const;
    std::string MemberToText(const CFieldDesc& field) const;
    void SetMemberFromText(const CFieldDesc& field, const std::string& text);
    void AppendVectorElement(const CFieldDesc& field, const std::string& elementType, const std::string& text);
    const CFieldDesc* FindField(const std::string& name) const;
    bool EnumFileAvailable() const;
    bool LoadChecked(const TiXmlElement* root, int classNumber, const std::wstring& source);
};

// Empties a vector member of the given element type; a member of another storage type is left alone.
void ClearMemberVector(const MemberAddress& address, const std::string& elementType);

// Value texts: every space removed and ASCII letters lower-cased, true exactly for "true".
bool TextToBool(const std::string& text);
// Leading float of the text as a string stream reads it; 0 when there is none.
float TextToFloat(const std::string& text);
// "%f": fixed notation with six decimals.
std::string FloatToText(float value);
std::string BoolToText(bool value);
