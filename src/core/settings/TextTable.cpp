#include "core/settings/TextTable.h"

#include "core/text/TextConv.h"
#include "core/files/XmlFile.h"

#include <tinyxml.h>

#include <cstring>

namespace {

const TiXmlElement* FirstElementNamed(const TiXmlNode& parent, const char* name) {
    for (const TiXmlNode* node = parent.FirstChild(); node; node = node->NextSibling()) {
        if (node->ToElement() != nullptr && std::strcmp(node->Value(), name) == 0)
            return node->ToElement();
    }
    return nullptr;
}

} // namespace

std::vector<std::wstring>& GetTextTable() {
    static std::vector<std::wstring> table;
    return table;
}

bool LoadLangTexts(std::vector<std::wstring>& table, const std::string& xmlText) {
    if (xmlText.empty())
        return false;
    TiXmlDocument document;
    if (!ParseXmlText(document, xmlText))
        return false;
    const TiXmlElement* content = FirstElementNamed(document, "Content");
    const TiXmlElement* first = content != nullptr ? FirstElementNamed(*content, "Text") : nullptr;
    if (first == nullptr)
        return false;
    // From the first "Text" on every sibling element counts, whatever its name; one without text adds nothing.
    for (const TiXmlElement* element = first; element; element = element->NextSiblingElement()) {
        const TiXmlNode* child = element->FirstChild();
        if (child != nullptr && child->ToText() != nullptr) {
            const char* text = child->Value();
            table.push_back(ToWide(CP_UTF8, text, std::strlen(text)));
        }
    }
    return true;
}

const wchar_t* GetLangText(int index) {
    const std::vector<std::wstring>& table = GetTextTable();
    if (index < 0 || static_cast<size_t>(index) >= table.size())
        return L"";
    return table[static_cast<size_t>(index)].c_str();
}
