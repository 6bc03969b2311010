#pragma once
// Bringing the running launcher to the front from a second start. The running launcher listens on a Unix socket
// in the user's runtime folder named after its instance key; a later start connects, sends "restore" and waits
// until the running launcher's window layer has handled it. That one fixed request, from a program of the same
// user (the peer's credentials are checked), is all the socket understands. Each connection has two seconds to
// send it; one that is slower is hung up on, and it delays no other connection meanwhile.
#include <functional>
#include <string>

namespace platform {

// Installed by the window layer once its main window exists: `restore` brings that window to the front and
// returns when done. It runs on the listener's own thread. An empty key or a second call replaces nothing
// and returns false; false too when the socket cannot be set up.
bool StartActivationListener(const std::wstring& instanceKey, std::function<void()> restore);
// Stops listening (the window is going away); harmless when not listening.
void StopActivationListener();

// Asks the launcher that listens for this key to restore its window; true when it answered that it did.
// False at once when nobody listens, and after a few seconds when the listener does not answer.
bool RequestActivation(const std::wstring& instanceKey);

// The socket path of a key.
std::string ActivationSocketPath(const std::wstring& instanceKey);

} // namespace platform
