#pragma once
// The one way the launcher reads JSON (service replies, the password record).
#include <json/value.h>

#include <string>
#include <string_view>

// How many levels of values a text may hold: the top value is the first level, a value inside an array or object
// one level below it. Every JSON the launcher reads is a flat object; jsoncpp recurses once per level, so deeper
// input is refused long before it could exhaust a thread's stack.
constexpr unsigned kJsonNestingLimit = 64;

// Parses `text` with jsoncpp's usual rules (comments allowed, content after the first value ignored) into
// `value`. Never throws: a text that is not JSON, nests deeper than kJsonNestingLimit or cannot be held is a
// failure like any other. False then, with one log line naming `what` (the document) and jsoncpp's reason;
// `value` is left null.
bool ParseJsonText(std::string_view text, Json::Value& value, std::wstring_view what);
