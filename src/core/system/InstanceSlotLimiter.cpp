/*
 * Counts and claims numbered slots by trying to take one named lock for each. Acquire settles the
 * prefix, checks the limit through CountRunning and keeps the first usable lock in mutex until
 * Release or the destructor drops it.
 */
#include "core/system/InstanceSlotLimiter.h"

#include <cstdlib>
#include <fmt/format.h>
#include <fmt/xchar.h>
#include <string>

std::wstring MakeSlotPrefix(const std::wstring& serverId) {
    return fmt::format(L"VURAROREDA_{}", serverId);
}

std::wstring InstanceSlotLimiter::SlotName(int index) const {
    return fmt::format(L"{}_{}", prefix, index);
}

int InstanceSlotLimiter::CountRunning() const {
    if (prefix.empty() || slotCount <= 0)
        return 0;
    int running = 0;
    for (int i = 0; i < slotCount; ++i) {
        // Taking the lock for a moment tells a free slot from a held one; a free one is let go at once.
        platform::NamedLock probe(SlotName(i));
        if (probe.state() == platform::NamedLockState::HeldElsewhere)
            ++running;
    }
    return running;
}

int InstanceSlotLimiter::Acquire(const std::wstring& newPrefix) {
    if (!newPrefix.empty())
        prefix = newPrefix;
    if (prefix.empty())
        return 0;
    // With a limit of 0 the probing is skipped, and only the number of slots bounds the clients.
    if (maxRunning != 0 && CountRunning() >= maxRunning)
        return 0;
    for (int i = 0; i < slotCount; ++i) {
        auto slot = std::make_unique<platform::NamedLock>(SlotName(i));
        // A lock that is taken but cannot be inherited is useless to the game; leaving the
        // iteration frees it and the next number is tried. With slots 0 and 1 held elsewhere, slot
        // 2 is claimed and "InstanceIdx" becomes "2".
        if (!slot->held() || !slot->ShareWithChildren())
            continue;
        mutex = std::move(slot);
        setenv("InstanceIdx", std::to_string(i).c_str(), 1);
        return 1;
    }
    return 0;
}

void InstanceSlotLimiter::Release() {
    setenv("InstanceIdx", "", 1);
    mutex.reset();
}
