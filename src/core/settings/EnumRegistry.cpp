/*
 * Loads enum files into one process-wide map and translates settings values between numbers and
 * names. LoadEnumFile reduces a path to a key, parses the XML and turns each enum element into a
 * type whose entries are keyed by value. EnumValueToText and EnumTextToValue then search those
 * types by name, so a type has to be loaded before either can find it. These three functions take
 * g_registryLock; the helpers take no lock themselves.
 */
#include "core/settings/EnumRegistry.h"

#include "core/files/FileUtil.h"
#include "core/files/XmlFile.h"
#include "core/text/StringUtil.h"
#include "core/text/TextConv.h"

#include <tinyxml.h>

#include <cstdint>
#include <mutex>

namespace {

// Flag values are 32-bit signed integers, so a combination type can name bits 0 to 30.
constexpr int kMaxFlagEntries = 31;

// Records are added whole under the lock and never changed or removed afterwards, so a record handed out stays
// valid and may be read without the lock.
std::mutex g_registryLock;

// Callers must hold g_registryLock while they use the reference. A map leaves its nodes in place
// when others are added, which keeps handed-out record pointers valid as more files load; a
// container that moves its elements would break them.
std::map<std::string, EnumFileRecord>& Registry() {
    static std::map<std::string, EnumFileRecord> registry;
    return registry;
}

// The file name with its extension, without drive and folder, lower-cased.
std::string RegistryKey(const std::string& path) {
    const size_t cut = path.find_last_of("/\\");
    std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    // Without a slash a drive prefix can still be there: C:Colours.XML becomes colours.xml.
    if (cut == std::string::npos && name.size() >= 2 && name[1] == ':')
        name.erase(0, 2);
    return StrToLowerAscii(name);
}

void SetEntry(EnumTypeDesc& type, int value, const TiXmlElement& data) {
    // A value given twice keeps one entry, with the name and description of the later element.
    EnumEntry& entry = type.entries[value];
    entry.name = AttributeText(data, "name");
    entry.value = value;
    entry.desc = AttributeText(data, "desc");
}

EnumTypeDesc ReadEnumType(const TiXmlElement& element) {
    EnumTypeDesc type;
    type.kind = AttributeText(element, "type");
    type.name = AttributeText(element, "name");
    type.desc = AttributeText(element, "desc");
    if (type.kind == "enum") {
        // Values without a "value" continue from the one before.
        int64_t next = 0;
        for (const TiXmlElement* data = element.FirstChildElement("data"); data;
             data = data->NextSiblingElement("data")) {
            const std::string valueText = AttributeText(*data, "value");
            // Red with value 5, Green without one and Blue with 2 get 5, 6 and 2; a following
            // element without a value gets 3.
            const int64_t value = valueText.empty() ? next : StrLeadingInt(valueText);
            next = value + 1;
            SetEntry(type, static_cast<int>(value), *data);
        }
    } else if (type.kind == "cmob") {
        int bit = 0;
        for (const TiXmlElement* data = element.FirstChildElement("data"); data && bit < kMaxFlagEntries;
             data = data->NextSiblingElement("data"), ++bit) {
            // Position alone decides the flag, so the third element is 4 and a "value" attribute
            // is not read. Reordering the elements changes what stored numbers mean.
            SetEntry(type, 1 << bit, *data);
        }
    }
    return type;
}

int ValueOfName(const EnumTypeDesc& type, const std::string& name) {
    // Entries are walked by ascending value, so a name used twice gives the smallest one.
    for (const auto& [value, entry] : type.entries) {
        if (entry.name == name)
            return value;
    }
    return -1;
}

std::string CombinationText(const EnumTypeDesc& type, int value) {
    std::string text;
    int rest = value;
    // Flag keys run 1, 2, 4 and so on without gaps, so the entry count gives the highest bit.
    // Going down and putting each name in front yields ascending order: with A, B and C, value 5
    // builds "C|", then "A|C|", and the last bar is dropped.
    for (int bit = static_cast<int>(type.entries.size()) - 1; bit >= 0; --bit) {
        const int flag = 1 << bit;
        const auto entry = type.entries.find(flag);
        if ((rest & flag) != 0 && entry != type.entries.end()) {
            rest &= ~flag;
            text = entry->second.name + "|" + text;
        }
    }
    if (!text.empty())
        text.pop_back();
    return text;
}

} // namespace

const EnumFileRecord* LoadEnumFile(const std::string& path) {
    if (path.empty())
        return nullptr;
    std::lock_guard lock(g_registryLock);
    auto& registry = Registry();
    // The slot is claimed before the file is read. The lock is held until the record is filled, so
    // no other thread sees it half built or loads the same file again.
    const auto [slot, inserted] = registry.try_emplace(RegistryKey(path));
    if (!inserted)
        return &slot->second;

    TiXmlDocument document;
    const TiXmlElement* root = nullptr;
    if (LoadXmlFile(document, Utf8ToWide(path), kSmallFileLimit))
        root = document.RootElement();
    if (root == nullptr) {
        // An empty record left here would be returned by the next call as if it had loaded.
        registry.erase(slot);
        return nullptr;
    }
    EnumFileRecord& record = slot->second;
    record.enumFile = AttributeText(*root, "enumfile");
    record.desc = AttributeText(*root, "desc");
    for (const TiXmlElement* element = root->FirstChildElement("enum"); element;
         element = element->NextSiblingElement("enum")) {
        record.types.push_back(ReadEnumType(*element));
    }
    return &record;
}

std::string EnumValueToText(const std::string& typeName, int value) {
    std::lock_guard lock(g_registryLock);
    for (const auto& [key, record] : Registry()) {
        for (const EnumTypeDesc& type : record.types) {
            if (type.name != typeName)
                continue;
            if (type.kind == "enum" && value >= 0) {
                const auto entry = type.entries.find(value);
                return entry != type.entries.end() ? entry->second.name : kEnumNotFound;
            }
            // With three flags, 1 to 7 pass, while 0 and 8 go on to the next type of that name.
            // The shift is 64-bit because 31 entries give a limit beyond int.
            if (type.kind == "cmob" && value > 0 && int64_t{value} < (int64_t{1} << type.entries.size()))
                return CombinationText(type, value);
        }
    }
    return kEnumNotFound;
}

int EnumTextToValue(const std::string& typeName, const std::string& text) {
    std::lock_guard lock(g_registryLock);
    for (const auto& [key, record] : Registry()) {
        for (const EnumTypeDesc& type : record.types) {
            if (type.name != typeName)
                continue;
            if (type.kind == "enum")
                return ValueOfName(type, text);
            // The first type with the name ends the search, whatever its kind.
            if (type.kind != "cmob")
                return -1;
            std::vector<std::string> names;
            StrSplit(names, '|', true, text + "|");
            int combined = 0;
            // An unknown name gives -1, which has all bits set, so the OR stays -1 whatever else
            // is joined: A|C gives 1 | 4 = 5, A|X gives -1.
            for (const std::string& name : names)
                combined |= ValueOfName(type, name);
            return combined;
        }
    }
    return -1;
}
