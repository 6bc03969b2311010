#pragma once
// Events and waits on kernel objects (events and threads).
#include "platform/msg/Win32Types.h"

// An unnamed event; manual-reset events stay signalled until ResetEvent, auto-reset events are reset by the
// one wait they release. Named events are not supported: a name gives null.
HANDLE CreateEventW(void* security, BOOL manualReset, BOOL initialState, const wchar_t* name);
inline HANDLE CreateEvent(void* security, BOOL manualReset, BOOL initialState, const wchar_t* name) {
    return CreateEventW(security, manualReset, initialState, name);
}
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

// Removes the handle from the table. A wait already under way on it goes on until the object is signalled.
BOOL CloseHandle(HANDLE handle);

// WAIT_OBJECT_0 when signalled, WAIT_TIMEOUT after `milliseconds` (INFINITE: no limit), WAIT_FAILED for a
// handle that is not open.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
// waitAll false: WAIT_OBJECT_0 + i for the first signalled handle i; waitAll true: WAIT_OBJECT_0 once all are
// signalled together (all auto-reset ones are then reset at once).
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);

// As WaitForMultipleObjects, and WAIT_OBJECT_0 + count when input of a kind in `wakeMask` (QS_POSTMESSAGE,
// QS_SENDMESSAGE, QS_TIMER ...) arrived in the calling thread's queue since it last looked at the queue.
// Messages sent from other threads are run while waiting here.
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds, DWORD wakeMask);

namespace platform {

// A second handle to the object behind `handle` (null when it is not open); both must be closed. Lets a
// waiter keep the object while its first handle is closed by another thread.
HANDLE ShareHandle(HANDLE handle);

} // namespace platform
