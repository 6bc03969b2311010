/*
 * Builds the names that let one launcher per client folder run, and takes or releases the lock
 * behind them. The key must be stored before the mutex name is made or a running launcher is
 * called, since both read it from the shared value.
 */
#include "core/system/SingleInstance.h"

#include "core/system/LockedValue.h"
#include "core/text/Md5.h"
#include "core/text/StringUtil.h"
#include "core/text/TextConv.h"
#include "platform/os/Activation.h"

LockedValue<std::wstring> InstanceKey;
LockedValue<std::wstring> InstanceMutexName;

void SetInstanceKey(const std::wstring& key) {
    InstanceKey.Set(key);
}

std::wstring GetInstanceKey() {
    return InstanceKey.Get();
}

void SetInstanceMutexName(const std::wstring& name) {
    InstanceMutexName.Set(name);
}

std::wstring GetInstanceMutexName() {
    return InstanceMutexName.Get();
}

std::wstring MakeInstanceKey(const std::wstring& clientFolder) {
    return L"QZOrvance_" + Utf8ToWide(Md5HexUpper(WideToGb18030(clientFolder), true));
}

std::wstring MakeInstanceMutexName() {
    std::wstring key = GetInstanceKey();
    // Done before the prefix is added, so the backslash in "Global\" survives as the only one.
    WStrReplaceAllRepeat(key, L"\\", L"_");
    std::wstring name = L"Global\\" + key;
    constexpr size_t kMaxName = 260;
    // Cutting from the front keeps the end of the key, where the folder's digest stands.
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
    const std::wstring key = GetInstanceKey();
    if (key.empty())
        return;
    platform::RequestActivation(key);
}
