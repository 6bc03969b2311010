#include "core/text/JsonText.h"

#include "core/text/Logger.h"
#include "core/text/TextConv.h"

#include <json/reader.h>

#include <exception>
#include <memory>

bool ParseJsonText(std::string_view text, Json::Value& value, std::wstring_view what) {
    value = Json::Value();
    Json::CharReaderBuilder builder;
    builder["stackLimit"] = kJsonNestingLimit;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string reason;
    try {
        if (reader->parse(text.data(), text.data() + text.size(), &value, &reason))
            return true;
    } catch (const std::exception& error) {
        // jsoncpp throws where the nesting passes its limit, and a huge document may not fit in memory.
        reason = error.what();
    }
    value = Json::Value();
    LogLine(std::wstring(what) + L": JSON 解析失败: " + Utf8ToWide(reason));
    return false;
}
