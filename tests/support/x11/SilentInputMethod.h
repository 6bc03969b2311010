#pragma once
// An X input method server that lists itself and is found, then stops answering: what a program sees of a server
// that crashed, hung or was ended in the middle of its exchange. It owns "@server=<name>" and lists it in the root
// window's XIM_SERVERS, answers the questions a program asks before it connects (the locales and transports, by
// selection), or not even the first of them, and then either answers nothing more or goes away (its window destroyed,
// its name given up) at the moment the program's next step reaches it. Runs on a connection and thread of its own; gone
// with this object.
#include <atomic>
#include <string>
#include <thread>

struct _XDisplay;

namespace testsupport {

class SilentInputMethod {
public:
    enum class Silence {
        AtLocales,     // never answers the question for its locales (stopped before the program started)
        AtConnect,     // never answers the connection's first message
        AfterConnect,  // answers the connection, never the program's first request
        GoneAtConnect, // goes away when the connection's first message comes
    };
    SilentInputMethod(const std::string& display, const std::string& name, Silence silence);
    ~SilentInputMethod();
    SilentInputMethod(const SilentInputMethod&) = delete;
    SilentInputMethod& operator=(const SilentInputMethod&) = delete;

    bool Listed() const { return m_window != 0; }
    // Whether a program has reached the point where the server stops answering.
    bool Reached() const { return m_reached; }

private:
    void Serve();

    _XDisplay* m_display = nullptr;
    unsigned long m_window = 0;
    unsigned long m_comms = 0;
    Silence m_silence;
    std::atomic<bool> m_reached{false};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace testsupport
