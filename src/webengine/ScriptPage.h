#pragma once
// The script world of one page as the launcher sees it, kept on the launcher's UI thread: the globals the
// launcher defined on it (jsSetGlobal), the native records it handed over (finalized when the page ends, as a
// garbage collector would) and the values of the call being answered. The page itself runs in the web process;
// it reaches these through messages, never directly.
#include "ui/WebEngineApi.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct jsExecStateTag {
    explicit jsExecStateTag(uint32_t serial) : serial(serial) {}
    // Finalizes every record still held.
    ~jsExecStateTag();
    jsExecStateTag(const jsExecStateTag&) = delete;
    jsExecStateTag& operator=(const jsExecStateTag&) = delete;

    struct Value {
        enum Kind { Text, Object, Function } kind = Text;
        std::string text;
        tagjsData* data = nullptr;
    };

    jsValue AddText(std::string text);
    jsValue AddRecord(tagjsData* data, Value::Kind kind);
    // The value behind a handle of this page; null for one of another page, a number or undefined.
    const Value* Find(jsValue value) const;
    // Finalizes the records made after `recordMark` that no global holds, and drops the values made after
    // `valueMark`: what one call into the launcher left behind.
    void ReleaseAfter(size_t valueMark, size_t recordMark);

    const uint32_t serial;
    std::map<std::string, jsValue> globals;
    std::vector<Value> values;
    std::vector<tagjsData*> records;
    std::string tempText;
};

namespace webengine {

// Handles of values that need no page: undefined and numbers.
jsValue UndefinedValue();
jsValue IntValue(int value);
// The number of an integer handle; false for any other value.
bool IntOf(jsValue value, int* out);

} // namespace webengine
