#include "core/system/SingleInstance.h"

#include "core/text/Md5.h"
#include "core/text/StringUtil.h"
#include "core/text/TextConv.h"
#include "platform/os/Activation.h"

std::wstring InstanceKey;
std::wstring InstanceMutexName;

std::string Md5HexUpper(const std::string& text, bool lowerFirst) {
    std::string bytes = text;
    if (lowerFirst)
        for (char& c : bytes)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
    unsigned char digest[kMd5DigestSize];
    Md5Buffer(bytes.data(), bytes.size(), digest);
    return Md5ToHex(digest);
}

std::wstring MakeInstanceKey(const std::wstring& clientFolder) {
    return L"QZOrvance_" + Utf8ToWide(Md5HexUpper(WideToGb18030(clientFolder), true));
}

std::wstring MakeInstanceMutexName() {
    std::wstring key = InstanceKey;
    WStrReplaceAllRepeat(key, L"\\", L"_");
    std::wstring name = L"Global\\" + key;
    constexpr size_t kMaxName = 260;
    if (name.size() > kMaxName)
        name = name.substr(name.size() - kMaxName);
    return name;
}

InstanceMutexHandle CreateInstanceMutex(const std::wstring& name) {
    auto lock = std::make_unique<platform::NamedLock>(name);
    if (!lock->held())
        return nullptr;
    return lock;
}

void CloseInstanceMutex(InstanceMutexHandle& handle) {
    handle.reset();
}

void ActivateExistingInstance() {
    if (InstanceKey.empty())
        return;
    platform::RequestActivation(InstanceKey);
}
