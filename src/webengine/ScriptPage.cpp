/*
 * Stores what the launcher hands to one page and gives out number handles in place of pointers.
 * AddText and AddRecord append to the values and return a handle with the index; Find turns it
 * back into the value after checking kind and serial. A caller can note the sizes of both lists
 * before a call and pass them to ReleaseAfter to clear up behind it. Records that a global refers
 * to outlast that and are finalized by the destructor.
 */
#include "webengine/ScriptPage.h"

#include <algorithm>

// A handle is kind (top 8 bits), page serial (24 bits) and an index or number (low 32 bits), so a handle of
// an ended page is recognised and refused instead of reaching a value of the next page.
namespace {

enum : uint64_t { kUndefined = 0, kInt = 1, kPageValue = 2 };

jsValue MakeHandle(uint64_t kind, uint32_t serial, uint32_t low) {
    // Kind 2, serial 5 and index 3 give 0x0200000500000003. The mask keeps a large serial from
    // spilling into the kind.
    return static_cast<jsValue>((kind << 56) | (static_cast<uint64_t>(serial & 0xFFFFFF) << 32) | low);
}

uint64_t KindOf(jsValue value) {
    return static_cast<uint64_t>(value) >> 56;
}

} // namespace

jsExecStateTag::~jsExecStateTag() {
    // First finalizes the records no global holds; the loop below then takes the ones that were
    // kept.
    ReleaseAfter(0, 0);
    for (tagjsData* record : records)
        if (record && record->finalize)
            record->finalize(record);
}

jsValue jsExecStateTag::AddText(std::string text) {
    values.push_back({Value::Text, std::move(text), nullptr});
    return MakeHandle(kPageValue, serial, static_cast<uint32_t>(values.size() - 1));
}

jsValue jsExecStateTag::AddRecord(tagjsData* data, Value::Kind kind) {
    // Keeps null out of the records, which ReleaseAfter relies on when it reads their finalizers.
    // The value is added either way, with null data.
    if (data)
        records.push_back(data);
    values.push_back({kind, {}, data});
    return MakeHandle(kPageValue, serial, static_cast<uint32_t>(values.size() - 1));
}

// The pointer leads into the values vector, so it holds only until the next value is added or
// dropped.
const jsExecStateTag::Value* jsExecStateTag::Find(jsValue value) const {
    if (KindOf(value) != kPageValue || ((static_cast<uint64_t>(value) >> 32) & 0xFFFFFF) != (serial & 0xFFFFFF))
        return nullptr;
    const uint32_t index = static_cast<uint32_t>(value);
    return index < values.size() ? &values[index] : nullptr;
}

void jsExecStateTag::ReleaseAfter(size_t valueMark, size_t recordMark) {
    // With a mark of 2, records A, B, C, D and a global on C, this starts as A, B; C joins it
    // below and D is released.
    std::vector<tagjsData*> kept(records.begin(), records.begin() + std::min(recordMark, records.size()));
    std::vector<tagjsData*> released;
    for (size_t i = recordMark; i < records.size(); ++i) {
        const bool held = std::any_of(globals.begin(), globals.end(), [&](const auto& global) {
            const Value* v = Find(global.second);
            return v && v->data == records[i];
        });
        (held ? kept : released).push_back(records[i]);
    }
    // Values of held records stay reachable through their globals, which point below the mark.
    if (valueMark < values.size()) {
        // Handles are indexes, so values can only be cut off at the end: one global at or past the
        // mark keeps them all. A global holding a number does not count, as Find refuses it.
        bool globalAbove = std::any_of(globals.begin(), globals.end(), [&](const auto& global) {
            return static_cast<uint32_t>(global.second) >= valueMark && Find(global.second);
        });
        if (!globalAbove)
            values.resize(valueMark);
    }
    // The list is replaced before the finalizers run, so it no longer names a record that is being
    // finalized.
    records = std::move(kept);
    for (tagjsData* record : released)
        if (record->finalize)
            record->finalize(record);
}

namespace webengine {

jsValue UndefinedValue() {
    return MakeHandle(kUndefined, 0, 0);
}

jsValue IntValue(int value) {
    // Going through uint32_t keeps a negative number's sign out of the upper bits: -1 becomes
    // 0x01000000FFFFFFFF, and IntOf turns it back into -1.
    return MakeHandle(kInt, 0, static_cast<uint32_t>(value));
}

// Leaves `out` untouched when it returns false.
bool IntOf(jsValue value, int* out) {
    if (KindOf(value) != kInt)
        return false;
    *out = static_cast<int>(static_cast<uint32_t>(value));
    return true;
}

} // namespace webengine
