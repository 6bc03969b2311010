#pragma once
// Gives the machine identity known values for the life of the object and puts the collected ones back after.
#include <functional>

#include "core/system/MachineIdentity.h"

namespace testsupport {

class ScopedMachineIdentity {
public:
    // `change` edits a copy of the current values, which then replaces them.
    explicit ScopedMachineIdentity(const std::function<void(MachineIdentityRecord&)>& change)
        : m_saved(GetMachineIdentity()) {
        MachineIdentityRecord values = m_saved;
        change(values);
        SetMachineIdentity(values);
    }
    ~ScopedMachineIdentity() { SetMachineIdentity(m_saved); }
    ScopedMachineIdentity(const ScopedMachineIdentity&) = delete;
    ScopedMachineIdentity& operator=(const ScopedMachineIdentity&) = delete;

private:
    MachineIdentityRecord m_saved;
};

} // namespace testsupport
