#pragma once
// WebKit's web processes of this program. WebKit starts them as children of the program and gives their ids to
// no one, so they are found in /proc: the children of this program's threads named as WebKit names them. Any
// thread.
#include <sys/types.h>

#include <cstddef>
#include <vector>

namespace webengine {

// The web processes running now; empty when there are none or the system does not list children
// (/proc/<pid>/task/<tid>/children).
std::vector<pid_t> WebProcesses();
// The process's resident memory in megabytes; 0 once it is gone.
size_t ResidentMb(pid_t pid);
// Ends every web process at once (SIGKILL): a process busy in a page's script would otherwise run on for seconds
// after the program that showed the page has ended, until it looks at its connection again.
void EndWebProcesses();

} // namespace webengine
