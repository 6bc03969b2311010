#pragma once
// Bringing the running launcher to the front from a second start. The running launcher listens on a Unix socket
// in the user's runtime folder named after its instance key; a later start connects, sends "restore" and waits
// until the running launcher's window layer has handled it. The request carries the later start's startup time
// when it has one ("restore <digits>"): the time of the player's click or key that started it, which lets the window
// take the keyboard from the program the player was in. That one request, from a program of the same user (the
// peer's credentials are checked), is all the socket understands. Each connection has two seconds to send it; one
// that is slower is hung up on, and it delays no other connection meanwhile.
#include <cstdint>
#include <functional>
#include <string>

namespace platform {

// Installed by the window layer once its main window exists: `restore` brings that window to the front and
// returns when done; it gets the later start's startup time (0: it had none). It runs on the listener's own
// thread. An empty key or a second call replaces nothing and returns false; false too when the socket cannot be
// set up.
bool StartActivationListener(const std::wstring& instanceKey, std::function<void(uint32_t startTime)> restore);
// Stops listening (the window is going away); harmless when not listening.
void StopActivationListener();

// Asks the launcher that listens for this key to restore its window, with this process's startup time
// (StartupTimeOf DESKTOP_STARTUP_ID); true when it answered that it did. False at once when nobody listens, and
// after a few seconds when the listener does not answer.
bool RequestActivation(const std::wstring& instanceKey);

// The X server time a startup-notification id carries: the digits after its last "_TIME", which the program that
// started this one adds (the time of the player's click or key). 0 when it has none, or anything but 1 to 10 digits
// of a 32-bit value follows.
uint32_t StartupTimeOf(const char* startupId);

// The socket path of a key.
std::string ActivationSocketPath(const std::wstring& instanceKey);

} // namespace platform
