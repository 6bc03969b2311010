#pragma once
// Limits how many game clients of one server run on this machine and gives each a slot number. A slot is a
// named lock that the launcher takes and lets the game inherit: while any process holds it, the slot is taken;
// when the game ends in any way (a crash or a kill included) the kernel frees it. The slot number reaches the
// game through the environment variable "InstanceIdx".
#include "platform/os/NamedLock.h"

#include <memory>
#include <string>

struct InstanceSlotLimiter {
    InstanceSlotLimiter(int slots, int maxRunningClients, std::wstring namePrefix = {})
        : slotCount(slots), maxRunning(maxRunningClients), prefix(std::move(namePrefix)) {}
    ~InstanceSlotLimiter() { Release(); }
    InstanceSlotLimiter(const InstanceSlotLimiter&) = delete;
    InstanceSlotLimiter& operator=(const InstanceSlotLimiter&) = delete;

    int slotCount;                              // slots tried (the game start uses 20)
    int maxRunning;                             // highest number of running clients allowed; 0 means no limit
    std::wstring prefix;                        // slot i is the lock "<prefix>_<i>"; empty switches the limiter off
    std::unique_ptr<platform::NamedLock> mutex; // the slot this record holds, or none

    // The number of slots some process holds now; 0 when the limiter is off.
    int CountRunning() const;
    // Claims the lowest free slot, inheritable by programs started next, and sets "InstanceIdx" to its number.
    // A non-empty prefix replaces the current one. 1 when a slot was claimed, else 0.
    int Acquire(const std::wstring& newPrefix);
    // Empties "InstanceIdx" and gives up this record's hold on its slot (a game that inherited it keeps it).
    void Release();

    std::wstring SlotName(int index) const;
};

// The slot prefix of a game server: "VURAROREDA_" + the server id. Lock file names are made safe from any id.
std::wstring MakeSlotPrefix(const std::wstring& serverId);
