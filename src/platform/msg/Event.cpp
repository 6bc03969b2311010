/*
 * Events are flags behind handles, read and changed under the kernel lock: setting one wakes its
 * waiters to check it again, and Acquire clears an auto-reset event so that one satisfied wait
 * uses the signal up.
 */
#include "platform/msg/KernelObject.h"
#include "platform/msg/Sync.h"

namespace {

using namespace platform::detail;

class EventObject : public KernelObject {
public:
    EventObject(bool manualReset, bool signalled) : m_manualReset(manualReset), m_signalled(signalled) {}

    bool IsSignalled() const override { return m_signalled; }
    void Acquire() override {
        if (!m_manualReset)
            m_signalled = false;
    }
    void Set(bool signalled) { m_signalled = signalled; }

private:
    const bool m_manualReset;
    bool m_signalled;
};

BOOL ChangeEvent(HANDLE handle, bool signalled) {
    std::lock_guard guard(KernelLock());
    // A handle of another kind of object fails the cast and gives FALSE, just as a closed one
    // does.
    auto event = FindHandleOf<EventObject>(handle);
    if (!event)
        return FALSE;
    event->Set(signalled);
    if (signalled)
        event->WakeWaiters();
    return TRUE;
}

} // namespace

HANDLE CreateEventW(void*, BOOL manualReset, BOOL initialState, const wchar_t* name) {
    if (name != nullptr)
        return nullptr;
    return AddHandle(std::make_shared<EventObject>(manualReset != FALSE, initialState != FALSE));
}

BOOL SetEvent(HANDLE event) {
    return ChangeEvent(event, true);
}

BOOL ResetEvent(HANDLE event) {
    return ChangeEvent(event, false);
}
