#pragma once
// The launcher's table of user-visible texts, loaded once at start-up from the embedded "MultiLanguages.xml"
// and addressed by fixed index (3 "错误", 4 "提示", 71 the game title ...).
#include <string>
#include <vector>

// The process-wide table, created empty on first use.
std::vector<std::wstring>& GetTextTable();

// Appends the texts of a document (UTF-8; root "Content" with one "Text" element per entry) to the table.
// False for an empty or unparsable text or a document without "Content" or its first "Text".
bool LoadLangTexts(std::vector<std::wstring>& table, const std::string& xmlText);

// The entry at an index; an empty text outside the table.
const wchar_t* GetLangText(int index);
