#pragma once
// Collecting the exit status of started children, so an ended child never lingers as a zombie. One thread of
// the process waits for all of them (on process descriptors); it is started on first use and joined when the
// process's static objects go. Children still running then are left to the system.
#include <functional>
#include <sys/types.h>

namespace platform {

// Waits for `pid` (a child of this process) on the reaper thread and calls `ended` there with its wait status,
// or -1 when the status cannot be read. `ended` must not call ReapChild.
void ReapChild(pid_t pid, std::function<void(int status)> ended);

} // namespace platform
