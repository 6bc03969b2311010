#pragma once
// The launcher's table of user-visible texts, loaded once at start-up from the embedded "MultiLanguages.xml"
// and addressed by fixed index (3 "错误", 4 "提示", 71 the game title ...).
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

// The process-wide table. Texts are only ever appended and never changed, so a text once read stays valid for
// the life of the process. Any thread may read it while the start-up loads it.
class LangTextTable {
public:
    bool empty() const;
    size_t size() const;
    // The text at an index; an empty text outside the table.
    std::wstring operator[](size_t index) const;
    // The same as a pointer that stays valid for the life of the table; "" outside it.
    const wchar_t* At(size_t index) const;
    void Append(std::vector<std::wstring> texts);
    // A copy of every text.
    std::vector<std::wstring> Texts() const;
    // Replaces every text, for tests that need a table of their own. Pointers from At() taken before are no
    // longer valid afterwards, which is why the launcher itself never calls it.
    void ReplaceForTests(std::vector<std::wstring> texts);

private:
    mutable std::mutex m_lock;
    std::deque<std::wstring> m_texts; // guarded by m_lock; a deque keeps its elements in place as it grows
};

// The process-wide table, created empty on first use.
LangTextTable& GetTextTable();

// Appends the texts of a document (UTF-8; root "Content" with one "Text" element per entry) to the table.
// False for an empty or unparsable text or a document without "Content" or its first "Text"; nothing is
// appended then.
bool LoadLangTexts(std::vector<std::wstring>& table, const std::string& xmlText);
bool LoadLangTexts(LangTextTable& table, const std::string& xmlText);

// The entry at an index of the process-wide table; an empty text outside the table.
const wchar_t* GetLangText(int index);
