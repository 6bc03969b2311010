#include "webengine/EngineThread.h"

#include "core/text/Logger.h"

#include <gtk/gtk.h>
#include <pthread.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace webengine {
namespace {

constexpr int kJoinSeconds = 5;

struct Engine {
    std::mutex mutex;
    std::condition_variable changed;
    std::thread thread;
    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;
    bool started = false;
    bool running = false;
};

Engine& TheEngine() {
    static Engine* engine = new Engine; // outlives every static destructor that might still post work
    return *engine;
}

gboolean RunQueued(gpointer data) {
    auto* work = static_cast<std::function<void()>*>(data);
    (*work)();
    return G_SOURCE_REMOVE;
}

void DeleteQueued(gpointer data) {
    delete static_cast<std::function<void()>*>(data);
}

void EngineMain() {
    Engine& engine = TheEngine();
    // GTK's default main context belongs to this thread from here on.
    GMainContext* context = g_main_context_default();
    g_main_context_acquire(context);
    const bool ok = gtk_init_check(nullptr, nullptr);
    GMainLoop* loop = ok ? g_main_loop_new(context, FALSE) : nullptr;
    {
        std::lock_guard lock(engine.mutex);
        engine.context = context;
        engine.loop = loop;
        engine.running = ok;
        engine.started = true;
    }
    engine.changed.notify_all();
    if (!ok) {
        g_main_context_release(context);
        return;
    }
    g_main_loop_run(loop);
    g_main_context_release(context);
}

} // namespace

bool StartEngineThread() {
    Engine& engine = TheEngine();
    std::unique_lock lock(engine.mutex);
    if (!engine.thread.joinable())
        engine.thread = std::thread(EngineMain);
    engine.changed.wait(lock, [&] { return engine.started; });
    return engine.running;
}

bool EngineRunning() {
    Engine& engine = TheEngine();
    std::lock_guard lock(engine.mutex);
    return engine.running;
}

bool OnEngineThread() {
    Engine& engine = TheEngine();
    return engine.thread.joinable() && engine.thread.get_id() == std::this_thread::get_id();
}

void RunOnEngine(std::function<void()> work) {
    Engine& engine = TheEngine();
    std::lock_guard lock(engine.mutex);
    if (!engine.running)
        return;
    g_main_context_invoke_full(engine.context, G_PRIORITY_DEFAULT, RunQueued,
                               new std::function<void()>(std::move(work)), DeleteQueued);
}

void RunOnEngineAndWait(const std::function<void()>& work) {
    if (OnEngineThread()) {
        work();
        return;
    }
    std::mutex mutex;
    std::condition_variable doneChanged;
    bool done = false;
    bool queued = false;
    {
        Engine& engine = TheEngine();
        std::lock_guard lock(engine.mutex);
        if (engine.running) {
            queued = true;
            g_main_context_invoke_full(engine.context, G_PRIORITY_DEFAULT, RunQueued,
                                       new std::function<void()>([&] {
                                           work();
                                           std::lock_guard doneLock(mutex);
                                           done = true;
                                           doneChanged.notify_all();
                                       }),
                                       DeleteQueued);
        }
    }
    if (!queued)
        return;
    std::unique_lock lock(mutex);
    doneChanged.wait(lock, [&] { return done; });
}

void StopEngineThread(const std::function<void()>& lastWork) {
    Engine& engine = TheEngine();
    {
        std::lock_guard lock(engine.mutex);
        if (!engine.running)
            return;
        // The last work queued: anything queued after it is dropped by RunOnEngine from here on.
        g_main_context_invoke_full(engine.context, G_PRIORITY_DEFAULT, RunQueued,
                                   new std::function<void()>([lastWork, loop = engine.loop] {
                                       lastWork();
                                       g_main_loop_quit(loop);
                                   }),
                                   DeleteQueued);
        engine.running = false;
    }
    // Joined, so that nothing of the thread (its GTK and WebKit clean-up included) still runs while the
    // process tears down the libraries it uses. Bounded: WebKit's clean-up at the thread's end has been seen to
    // wait for minutes on its other threads on a loaded machine, and a launcher that is closing must end.
    timespec until{};
    clock_gettime(CLOCK_REALTIME, &until);
    until.tv_sec += kJoinSeconds;
    if (pthread_timedjoin_np(engine.thread.native_handle(), nullptr, &until) != 0) {
        LogLine(L"web engine: the engine thread did not end within " + std::to_wstring(kJoinSeconds) +
                L" s at exit; the process ends without waiting for it");
        engine.thread.detach();
    }
    // Once joined the thread object is left as it is: the engine record lives until the process ends.
}

} // namespace webengine
