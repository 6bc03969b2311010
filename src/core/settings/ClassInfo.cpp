/*
 * Loads and saves the members of a settings object as XML, driven by a table that holds each
 * member's type code, name and address. The class texts, groups and fields must be registered
 * before any load or save, because version, class name and member names are checked or written
 * from them. Loading runs through LoadChecked into LoadFromRoot, which writes through the stored
 * addresses. Saving reads through the same addresses, into a new document for SaveFile or into one
 * read from disk for UpdateFile. The addresses are raw pointers, so the described members must
 * outlive their use here.
 */
#include "core/settings/ClassInfo.h"

#include "core/settings/EnumRegistry.h"
#include "core/text/StringUtil.h"
#include "core/text/TextConv.h"
#include "core/files/FileUtil.h"
#include "core/files/XmlFile.h"
#include "platform/os/DebugOutput.h"

#include <fmt/format.h>
#include <fmt/xchar.h>
#include <tinyxml.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <locale>
#include <sstream>

namespace {

// Type text of a type code; empty for an unknown code.
const char* FieldTypeText(int typeCode) {
    // These texts are for the written file. When loading, only "vector" is looked at; a single
    // value is converted by the type code the field was registered with.
    switch (typeCode) {
    case FieldInt:
        return "int";
    case FieldEnum:
        return "enum";
    case FieldComb:
        return "comb";
    case FieldString:
        return "string";
    case FieldBool:
        return "bool";
    case FieldFloat:
        return "float";
    case FieldVector:
        return "vector";
    default:
        return "";
    }
}

// LoadFromRoot asks this before it clears a vector, so an unknown element type leaves the old
// elements in place. A new type also needs a branch in ClearMemberVector, AppendVectorElement and
// WriteVectorElements.
bool IsVectorElementType(const std::string& type) {
    return type == "int" || type == "string" || type == "enum" || type == "comb" || type == "bool" || type == "float";
}

// The parent takes ownership of the new element; the returned pointer is valid only as long as the
// parent keeps it.
TiXmlElement* LinkElement(TiXmlNode& parent, const char* name) {
    return parent.LinkEndChild(new TiXmlElement(name))->ToElement();
}

// The n-th (1-based) child element named "class", and how many there are when there is no n-th.
template <typename Element>
Element* FindClassElement(Element& root, int classNumber, int* count) {
    int seen = 0;
    for (Element* element = root.FirstChildElement("class"); element; element = element->NextSiblingElement("class")) {
        if (++seen == classNumber)
            return element;
    }
    // Reached only when the number lies past the last class, so after a successful search the
    // caller's count is unchanged.
    if (count != nullptr)
        *count = seen;
    return nullptr;
}

// The root's "ver" must be present and equal the class's version.
bool VersionMatches(const TiXmlElement& root, int version) {
    // A missing "ver" is a mismatch even when the class's version is 0.
    const char* ver = root.Attribute("ver");
    return ver != nullptr && StrToInt(ver) == version;
}

bool ClassNameMatches(const TiXmlElement& element, const std::string& className) {
    const char* name = element.Attribute("name");
    return name != nullptr && className == name;
}

// Gives null when the address holds a pointer to another type, or a null pointer. Callers test for
// it and then skip the member, so a type that does not fit the registered address is ignored
// without an error.
template <typename T>
T* MemberAs(const MemberAddress& address) {
    T* const* member = std::get_if<T*>(&address);
    return member != nullptr ? *member : nullptr;
}

} // namespace

// Removes blanks anywhere in the text, so " Tr ue " is true. Anything else, such as "1" or "yes",
// is false.
bool TextToBool(const std::string& text) {
    std::string folded = text;
    std::erase(folded, ' ');
    return StrToLowerAscii(folded) == "true";
}

// The classic locale makes the point the decimal sign whatever the process locale is. Reading
// stops at the first character that does not fit, so "1.5x" gives 1.5, and a text without a number
// gives 0.
float TextToFloat(const std::string& text) {
    std::istringstream stream(text);
    stream.imbue(std::locale::classic());
    float value = 0;
    stream >> value;
    return value;
}

std::string FloatToText(float value) {
    // What "%f" writes in the C locale, whatever locale the process has: GTK, once the web engine library starts
    // it, sets the player's locale for the whole process, and some write a decimal comma.
    char buffer[64];
    // The longest finite float takes a sign, 39 digits, a point and 6 decimals, 47 characters in
    // all, so the buffer cannot run out. 0.5 becomes "0.500000".
    const auto written =
        std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value), std::chars_format::fixed, 6);
    // to_chars writes no terminating zero, so the length has to come from the end pointer.
    return std::string(buffer, written.ptr);
}

std::string BoolToText(bool value) {
    return value ? "true" : "false";
}

// The element type comes from the file while the address has the member's real type; if the two
// disagree, nothing is cleared. "enum" and "comb" elements are stored as int.
void ClearMemberVector(const MemberAddress& address, const std::string& elementType) {
    if (elementType == "int" || elementType == "enum" || elementType == "comb") {
        if (auto* numbers = MemberAs<std::vector<int>>(address))
            numbers->clear();
    } else if (elementType == "float") {
        if (auto* numbers = MemberAs<std::vector<float>>(address))
            numbers->clear();
    } else if (elementType == "string") {
        if (auto* texts = MemberAs<std::vector<std::string>>(address))
            texts->clear();
    } else if (elementType == "bool") {
        if (auto* flags = MemberAs<std::vector<bool>>(address))
            flags->clear();
    }
}

// An empty enumFileRef means the class has no enum file: no "eref" is written for the class and
// EnumFileAvailable answers false.
void CClassInfo::SetClassTexts(int version, const std::string& rootDesc, const std::string& classFile,
                               const std::string& className, const std::string& enumFileRef,
                               const std::string& classDesc) {
    m_Version = version;
    m_RootDesc = rootDesc;
    m_ClassFile = classFile;
    m_ClassName = className;
    m_EnumFileRef = enumFileRef;
    m_ClassDesc = classDesc;
}

// These entries are written by WriteHeader alone, so they appear in files made by SaveFile;
// UpdateFile leaves the "global" part of a file as it finds it.
void CClassInfo::AddGlobalEntry(const std::string& kind, const std::string& text, const std::string& desc) {
    m_Globals.push_back({kind, text, desc});
}

// A group's index is its position in the order of these calls, starting at 0; AddField refers to
// it by that number.
void CClassInfo::AddGroup(const std::string& name, const std::string& desc) {
    m_Groups.push_back({name, desc});
}

// Call order decides the file layout: a field with a group's index opens that group, and fields
// with -1 after it join the same group. For an enum or comb, typeArg names the enum; for a vector,
// typeArg is the element type and defaultText names the enum of its elements.
void CClassInfo::AddField(int groupIndex, int typeCode, const std::string& typeArg, const std::string& name,
                          const std::string& defaultText, const std::string& comment, MemberAddress address) {
    m_Fields.push_back({groupIndex, typeCode, typeArg, name, defaultText, comment, address});
}

bool CClassInfo::EnumFileAvailable() const {
    return !m_EnumFileRef.empty() && LoadEnumFile(m_EnumFileRef);
}

// With duplicate names the first registered field wins. The pointer leads into m_Fields, so it
// should not be kept across a later AddField.
const CFieldDesc* CClassInfo::FindField(const std::string& name) const {
    const auto field = std::ranges::find(m_Fields, name, &CFieldDesc::name);
    return field != m_Fields.end() ? &*field : nullptr;
}

// Gives an empty text for a vector, for an address of another type, and for an enum or comb whose
// enum file cannot be loaded.
std::string CClassInfo::MemberToText(const CFieldDesc& field) const {
    switch (field.typeCode) {
    case FieldInt:
        if (const int* value = MemberAs<int>(field.address))
            return std::to_string(*value);
        break;
    case FieldEnum:
    case FieldComb:
        if (const int* value = MemberAs<int>(field.address); value && EnumFileAvailable())
            return EnumValueToText(field.typeArg, *value);
        break;
    case FieldString:
        if (const std::string* value = MemberAs<std::string>(field.address))
            return *value;
        break;
    case FieldBool:
        if (const bool* value = MemberAs<bool>(field.address))
            return BoolToText(*value);
        break;
    case FieldFloat:
        if (const float* value = MemberAs<float>(field.address))
            return FloatToText(*value);
        break;
    default:
        break;
    }
    return {};
}

// An enum or comb member keeps its value when the enum file is not available, since its name
// cannot be resolved. Vectors fall to the default branch; their elements come in through
// AppendVectorElement.
void CClassInfo::SetMemberFromText(const CFieldDesc& field, const std::string& text) {
    switch (field.typeCode) {
    case FieldInt:
        if (int* value = MemberAs<int>(field.address))
            *value = StrToInt(text);
        break;
    case FieldEnum:
    case FieldComb:
        if (int* value = MemberAs<int>(field.address); value && EnumFileAvailable())
            *value = EnumTextToValue(field.typeArg, text);
        break;
    case FieldString:
        if (std::string* value = MemberAs<std::string>(field.address))
            *value = text;
        break;
    case FieldBool:
        if (bool* value = MemberAs<bool>(field.address))
            *value = TextToBool(text);
        break;
    case FieldFloat:
        if (float* value = MemberAs<float>(field.address))
            *value = TextToFloat(text);
        break;
    default:
        break;
    }
}

// The element type is passed in from the file and need not equal field.typeArg. If the member is a
// vector of another type, the element is dropped.
void CClassInfo::AppendVectorElement(const CFieldDesc& field, const std::string& elementType, const std::string& text) {
    if (elementType == "int") {
        if (auto* numbers = MemberAs<std::vector<int>>(field.address))
            numbers->push_back(StrToInt(text));
    } else if (elementType == "enum" || elementType == "comb") {
        // Without the enum file the names cannot be resolved; elements were then written in decimal.
        if (auto* numbers = MemberAs<std::vector<int>>(field.address))
            numbers->push_back(EnumFileAvailable() ? EnumTextToValue(field.defaultText, text) : StrToInt(text));
    } else if (elementType == "string") {
        if (auto* texts = MemberAs<std::vector<std::string>>(field.address))
            texts->push_back(text);
    } else if (elementType == "bool") {
        if (auto* flags = MemberAs<std::vector<bool>>(field.address))
            flags->push_back(TextToBool(text));
    } else if (elementType == "float") {
        if (auto* numbers = MemberAs<std::vector<float>>(field.address))
            numbers->push_back(TextToFloat(text));
    }
}

void CClassInfo::WriteVectorElements(TiXmlElement& data, const CFieldDesc& field) const {
    const std::string& type = field.typeArg;
    auto writeElement = [&data](const std::string& value) { LinkElement(data, "vec")->SetAttribute("value", value); };
    if (type == "int") {
        if (const auto* numbers = MemberAs<std::vector<int>>(field.address))
            for (int number : *numbers)
                writeElement(std::to_string(number));
    } else if (type == "enum" || type == "comb") {
        // For a vector of enums the "value" attribute carries the enum's name. WriteClassElement
        // sets that attribute to an empty text first, so this call has to come after it.
        data.SetAttribute("value", field.defaultText);
        // Asked once before the loop, so all elements of one vector are written in the same form,
        // as names or as decimal numbers.
        const bool named = EnumFileAvailable();
        if (const auto* numbers = MemberAs<std::vector<int>>(field.address))
            for (int number : *numbers)
                writeElement(named ? EnumValueToText(field.defaultText, number) : std::to_string(number));
    } else if (type == "string") {
        if (const auto* texts = MemberAs<std::vector<std::string>>(field.address))
            for (const std::string& text : *texts)
                writeElement(text);
    } else if (type == "bool") {
        if (const auto* flags = MemberAs<std::vector<bool>>(field.address))
            for (bool flag : *flags)
                writeElement(BoolToText(flag));
    } else if (type == "float") {
        if (const auto* numbers = MemberAs<std::vector<float>>(field.address))
            for (float number : *numbers)
                writeElement(FloatToText(number));
    }
}

// Returns the new root, which the document owns, so the caller can hang class elements on it while
// the document lives.
TiXmlElement* CClassInfo::WriteHeader(TiXmlDocument& document) const {
    document.LinkEndChild(new TiXmlDeclaration("1.0", "GB2312", "yes"));
    TiXmlElement* root = LinkElement(document, "root");
    root->SetAttribute("desc", m_RootDesc);
    root->SetAttribute("ver", std::to_string(m_Version));
    if (!m_Globals.empty()) {
        TiXmlElement* global = LinkElement(*root, "global");
        for (const CClassGlobalEntry& entry : m_Globals) {
            TiXmlElement* data = LinkElement(*global, "data");
            data->SetAttribute("type", entry.kind);
            data->SetAttribute("name", entry.text);
            data->SetAttribute("desc", entry.desc);
        }
    }
    return root;
}

void CClassInfo::WriteClassElement(TiXmlElement& parent) const {
    TiXmlElement* classElement = LinkElement(parent, "class");
    classElement->SetAttribute("classfile", m_ClassFile);
    classElement->SetAttribute("name", m_ClassName);
    if (!m_EnumFileRef.empty())
        classElement->SetAttribute("eref", m_EnumFileRef);
    classElement->SetAttribute("desc", m_ClassDesc);

    // A group takes the member that opens it (group index equal to its position) and the -1 members after it;
    // the first member that does not join waits for a later group. Members no group takes are not written.
    size_t next = 0;
    for (size_t g = 0; g < m_Groups.size(); ++g) {
        TiXmlElement* group = LinkElement(*classElement, "group");
        group->SetAttribute("name", m_Groups[g].name);
        group->SetAttribute("desc", m_Groups[g].desc);
        // With fields indexed 0, -1, 2 and three groups, group 0 takes the first two fields, group
        // 1 is written empty and group 2 takes the third.
        if (next >= m_Fields.size() || m_Fields[next].groupIndex != static_cast<int>(g))
            continue;
        do {
            const CFieldDesc& field = m_Fields[next++];
            TiXmlElement* data = LinkElement(*group, "data");
            data->SetAttribute("type", FieldTypeText(field.typeCode));
            // Holds the enum's name for an enum or comb and the element type for a vector, which
            // LoadFromRoot reads back from here.
            if (!field.typeArg.empty())
                data->SetAttribute("eref", field.typeArg);
            data->SetAttribute("name", field.name);
            data->SetAttribute("value", MemberToText(field));
            data->SetAttribute("desc", field.comment);
            // Runs after "value" is set, because the elements of an enum vector replace that
            // attribute.
            if (field.typeCode == FieldVector)
                WriteVectorElements(*data, field);
        } while (next < m_Fields.size() && m_Fields[next].groupIndex == -1);
    }
}

// Version, class number and class name are all checked before the first member is written, so a
// false result leaves the object unchanged. True does not mean that every member was found: those
// the file lacks keep their values.
bool CClassInfo::LoadFromRoot(const TiXmlElement& root, int classNumber) {
    if (!VersionMatches(root, m_Version))
        return false;
    const TiXmlElement* classElement = FindClassElement(root, classNumber, nullptr);
    if (classElement == nullptr || !ClassNameMatches(*classElement, m_ClassName))
        return false;

    for (const TiXmlElement* group = classElement->FirstChildElement("group"); group;
         group = group->NextSiblingElement("group")) {
        for (const TiXmlElement* data = group->FirstChildElement("data"); data;
             data = data->NextSiblingElement("data")) {
            // Members are found by name across the whole class, so it does not matter which group
            // of the file holds them. Names the class does not know are skipped.
            const CFieldDesc* field = FindField(AttributeText(*data, "name"));
            if (field == nullptr)
                continue;
            if (AttributeText(*data, "type") == "vector") {
                const std::string elementType = AttributeText(*data, "eref");
                if (!IsVectorElementType(elementType))
                    continue;
                // Cleared before the elements are read, so loading twice does not double them; a
                // vector entry without "vec" children ends up empty.
                ClearMemberVector(field->address, elementType);
                for (const TiXmlElement* vec = data->FirstChildElement("vec"); vec;
                     vec = vec->NextSiblingElement("vec")) {
                    // An element without a value has nothing to add.
                    if (const char* value = vec->Attribute("value"))
                        AppendVectorElement(*field, elementType, value);
                }
            } else if (const char* value = data->Attribute("value")) {
                // A member whose element carries no value keeps the one it has.
                SetMemberFromText(*field, value);
            }
        }
    }
    return true;
}

// Rewrites values in place and keeps the rest of the document: other classes, descriptions and
// entries with unknown names. A member that has no entry in an existing class element is not
// added.
bool CClassInfo::UpdateFromRoot(TiXmlElement& root, int classNumber) const {
    if (!VersionMatches(root, m_Version))
        return false;
    int classCount = 0;
    TiXmlElement* classElement = FindClassElement(root, classNumber, &classCount);
    // In a document with two classes, number 3 is appended, because 2 equals 3 - 1, while number 4
    // is refused.
    if (classElement == nullptr) {
        // The class that would come next is added whole; a gap before it is not filled.
        if (classCount != classNumber - 1)
            return false;
        WriteClassElement(root);
        return true;
    }
    if (!ClassNameMatches(*classElement, m_ClassName))
        return false;

    for (TiXmlElement* group = classElement->FirstChildElement("group"); group;
         group = group->NextSiblingElement("group")) {
        for (TiXmlElement* data = group->FirstChildElement("data"); data; data = data->NextSiblingElement("data")) {
            const CFieldDesc* field = FindField(AttributeText(*data, "name"));
            if (field == nullptr)
                continue;
            if (AttributeText(*data, "type") == "vector") {
                for (TiXmlElement* vec = data->FirstChildElement("vec"); vec;) {
                    // Fetched first, because RemoveChild deletes the element and its sibling link
                    // with it.
                    TiXmlElement* following = vec->NextSiblingElement("vec");
                    data->RemoveChild(vec);
                    vec = following;
                }
                // The old elements are gone by now, so the document ends up with exactly the
                // member's present elements, even when there are fewer than before.
                WriteVectorElements(*data, *field);
            } else {
                data->SetAttribute("value", MemberToText(*field));
            }
        }
    }
    return true;
}

// The shared end of both load paths. A document without a root gives false; an exception is logged
// with the source and class number and then passed on, so callers still have to handle it. Members
// set before the exception keep their new values.
bool CClassInfo::LoadChecked(const TiXmlElement* root, int classNumber, const std::wstring& source) {
    try {
        if (root == nullptr)
            return false;
        return LoadFromRoot(*root, classNumber);
    } catch (...) {
        OutputDebugStringW(
            fmt::format(L"CClassInfo::LoadValue 错误: 读取 [{}], 第 {} 个Class\r\n", source, classNumber));
        throw;
    }
}

// classNumber counts from 1 among the root's "class" elements, so 0 matches none and gives false.
bool CClassInfo::LoadValue(const std::wstring& path, int classNumber) {
    TiXmlDocument document;
    if (!LoadXmlFile(document, path, kSmallFileLimit))
        return false;
    return LoadChecked(document.RootElement(), classNumber, path);
}

bool CClassInfo::LoadValueFromText(const std::string& text, int classNumber) {
    TiXmlDocument document;
    if (!ParseXmlText(document, text))
        return false;
    // A text has no path, so its first bytes, 10 at most, identify it in the error log; the
    // minimum keeps the read inside a shorter text.
    return LoadChecked(document.RootElement(), classNumber,
                       Gb18030ToWideStr(text.data(), std::min<size_t>(10, text.size())));
}

// The document is built from nothing and holds this one class. To keep other classes that share
// the file, use UpdateFile.
bool CClassInfo::SaveFile(const std::wstring& path) const {
    TiXmlDocument document;
    WriteClassElement(*WriteHeader(document));
    return SaveXmlFile(document, path);
}

// All changes are made in memory and saved at the end, so a file that fails to load or does not
// match the class is not written. The file must already exist, as nothing here creates one.
bool CClassInfo::UpdateFile(const std::wstring& path, int classNumber) const {
    TiXmlDocument document;
    if (!LoadXmlFile(document, path, kSmallFileLimit))
        return false;
    TiXmlElement* root = document.RootElement();
    if (root == nullptr || !UpdateFromRoot(*root, classNumber))
        return false;
    return SaveXmlFile(document, path);
}
