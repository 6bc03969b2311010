/*
 * Turns the language XML into wide strings and keeps them in a mutex-guarded table addressed by
 * position. A document goes through the vector overload of LoadLangTexts first, and only a
 * complete list reaches the shared table, in one Append under one lock. Lookups end in At, which
 * does the range check for operator[] and GetLangText.
 */
#include "core/settings/TextTable.h"

#include "core/files/XmlFile.h"
#include "core/text/TextConv.h"

#include <tinyxml.h>

#include <cstring>

namespace {

// Looks at direct children only and compares names case-sensitively. The element test comes first
// because a comment or text node also has a Value, which could equal the name by chance.
const TiXmlElement* FirstElementNamed(const TiXmlNode& parent, const char* name) {
    for (const TiXmlNode* node = parent.FirstChild(); node; node = node->NextSibling()) {
        if (node->ToElement() != nullptr && std::strcmp(node->Value(), name) == 0)
            return node->ToElement();
    }
    return nullptr;
}

} // namespace

bool LangTextTable::empty() const {
    std::lock_guard lock(m_lock);
    return m_texts.empty();
}

size_t LangTextTable::size() const {
    std::lock_guard lock(m_lock);
    return m_texts.size();
}

std::wstring LangTextTable::operator[](size_t index) const {
    return At(index);
}

const wchar_t* LangTextTable::At(size_t index) const {
    std::lock_guard lock(m_lock);
    // The lock covers only the lookup; the caller reads the characters after it is released.
    // Entries must therefore never be moved, erased or edited while such pointers are in use.
    return index < m_texts.size() ? m_texts[index].c_str() : L"";
}

void LangTextTable::Append(std::vector<std::wstring> texts) {
    std::lock_guard lock(m_lock);
    for (std::wstring& text : texts)
        m_texts.push_back(std::move(text));
}

void LangTextTable::ReplaceForTests(std::vector<std::wstring> texts) {
    std::lock_guard lock(m_lock);
    m_texts.assign(std::make_move_iterator(texts.begin()), std::make_move_iterator(texts.end()));
}

std::vector<std::wstring> LangTextTable::Texts() const {
    std::lock_guard lock(m_lock);
    return {m_texts.begin(), m_texts.end()};
}

LangTextTable& GetTextTable() {
    static LangTextTable table;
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
    // Every failure returns before the loop, the first place that touches the table.
    if (first == nullptr)
        return false;
    // From the first "Text" on every sibling element counts, whatever its name; one without text adds nothing.
    for (const TiXmlElement* element = first; element; element = element->NextSiblingElement()) {
        const TiXmlNode* child = element->FirstChild();
        // Only the first child node is looked at. A skipped element takes no index: with the texts
        // A, nothing, C, the text C lands at index 1.
        if (child != nullptr && child->ToText() != nullptr) {
            const char* text = child->Value();
            table.push_back(ToWide(CP_UTF8, text, std::strlen(text)));
        }
    }
    return true;
}

bool LoadLangTexts(LangTextTable& table, const std::string& xmlText) {
    std::vector<std::wstring> texts;
    // Parsing into a local list keeps the table's lock free meanwhile, so readers wait only for
    // the append.
    if (!LoadLangTexts(texts, xmlText))
        return false;
    table.Append(std::move(texts));
    return true;
}

const wchar_t* GetLangText(int index) {
    return index < 0 ? L"" : GetTextTable().At(static_cast<size_t>(index));
}
