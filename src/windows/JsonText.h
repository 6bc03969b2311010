#pragma once
// Parses a JSON text with jsoncpp's default reader rules (comments allowed, trailing content ignored).
#include <json/reader.h>

#include <memory>
#include <string>

inline bool ParseJsonText(const std::string& text, Json::Value& value) {
    const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    return reader->parse(text.data(), text.data() + text.size(), &value, nullptr);
}
