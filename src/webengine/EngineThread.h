#pragma once
// The thread GTK and WebKit live on. GTK is started once per process on a thread of this library with its own
// GLib main loop (it cannot be restarted after it stops), so every GTK and WebKit call goes through here.
#include <functional>

namespace webengine {

// Starts the thread and GTK on it, once; later calls return the first result. False when GTK cannot start
// (no display): the views then stay empty.
bool StartEngineThread();
bool EngineRunning();

// Queues `work` to run on the engine thread, in order. Dropped when the engine is not running.
void RunOnEngine(std::function<void()> work);
// Runs `work` on the engine thread and waits for it to finish; runs it directly on the engine thread itself.
void RunOnEngineAndWait(const std::function<void()>& work);
bool OnEngineThread();

// Runs `lastWork` on the engine thread, stops its main loop and joins the thread, waiting a few seconds at most.
// Used at process exit.
void StopEngineThread(const std::function<void()>& lastWork);

} // namespace webengine
