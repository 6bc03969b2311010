#pragma once
// Calls into an X input method that never wait without end. Xlib waits for an input method server's answer (to
// open the method, to make, change or destroy an input context, for a key it passed on) with no time limit, the
// display held all along: a server that crashes or stops answering in the middle of a call freezes every thread of
// the connection for good. The watchdog, a thread with a connection of its own, watches each call. When a server
// that was listed as the call began (XIM_SERVERS) no longer owns its name (it ended or crashed), or when the call has
// waited kTimeLimit, it sends the waiting connection messages that Xlib reads as a broken answer, again until the
// call returns: the call then fails as it does for any server error. An opening that waits for the server's answer to
// its first questions (a server stopped before the launcher started) is given a refusal instead. The caller drops that
// input method (TakeCutShort) and goes on without one.
//
// A server whose call was cut short may only have paused (a stalled or swapped-out process): it still owns its name
// and lists itself no more. The watchdog asks it, from its own connection, for a selection Xlib asks for too (its
// locales), again every second while it owns its name; once it answers, the caller hears of it (TakeServerAnswers,
// woken by a message to the wake window) and opens the method again. A server that never goes on costs that
// question alone. The messages the calls send to a server's windows that went meanwhile log no X error.
#include "platform/gui/present/XErrorTrap.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>

struct _XDisplay;

namespace gui {

class InputMethodWatchdog {
public:
    static constexpr auto kTimeLimit = std::chrono::seconds(5);

    // Watches the calls made on `display`, whose window `wakeWindow` receives the messages that end a wait or tell
    // that a server answers again (it is never mapped and takes nothing else). `serverName` is the server the input
    // method opens (from $XMODIFIERS; empty for none). Its own connection goes to the same X server; without one it
    // cuts nothing.
    InputMethodWatchdog(_XDisplay* display, unsigned long wakeWindow, const std::string& serverName);
    ~InputMethodWatchdog();
    InputMethodWatchdog(const InputMethodWatchdog&) = delete;
    InputMethodWatchdog& operator=(const InputMethodWatchdog&) = delete;

    // What a call does: opening the input method takes note of the servers it may talk to (Watch returns once it
    // has); a call on an input method that is being dropped is cut at once.
    enum class Kind { Open, Use, Drop };
    // One call into the input method, watched while it lives.
    class Call {
    public:
        ~Call();
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;

    private:
        friend class InputMethodWatchdog;
        explicit Call(InputMethodWatchdog& watchdog) : m_watchdog(watchdog), m_sends(watchdog.m_watched) {}
        InputMethodWatchdog& m_watchdog;
        SendsToWindowsThatMayGo m_sends;
    };
    [[nodiscard]] Call Watch(Kind kind);

    // Whether a call was cut short since this was last asked. Before it answers true, every message sent to end
    // that call has been taken out of the display's queue, so none can end a later call: the display must be
    // locked, as it is for the calls.
    bool TakeCutShort();
    // Whether the server a call was cut short for answered again since this was last asked: the input method is to
    // be opened again, as when a server lists itself.
    bool TakeServerAnswers();
    // Called once the method a cut call was made on is closed (or failed to open), while no method is open (the
    // display locked): lets go of what Xlib kept of it (ForgetCutTransports in the .cpp says why).
    void ForgetCutTransports();

private:
    void Run();
    // Watches the call numbered `call` until it returns; true when it was cut short as the server did not answer.
    bool WatchCall(std::unique_lock<std::mutex>& guard, uint64_t call);
    // The owner of the server's name now; 0 for none.
    unsigned long ServerNameOwner() const;
    // One look at the server whose call was cut short (`m_askedOwner`): true once it answered or no longer owns its
    // name, when there is nothing more to ask.
    bool AskServer();
    // The windows that own the servers' names now (name atom to window).
    std::map<unsigned long, unsigned long> ServerOwners() const;
    bool ServerGone() const;
    void SendBrokenAnswer();
    void RefuseSelectionQuestions();

    _XDisplay* m_watched;
    unsigned long m_wakeWindow;
    _XDisplay* m_own = nullptr;
    unsigned long m_protocolAtom = 0, m_connectAtom = 0, m_noDataAtom = 0, m_serversAtom = 0;
    unsigned long m_serverAtom = 0; // the server's name ("@server=NAME"); 0 for none
    unsigned long m_localesAtom = 0, m_answerAtom = 0, m_answersAgainAtom = 0;
    unsigned long m_askWindow = 0; // the watchdog's window, which takes the server's answers

    std::mutex m_lock; // guards what follows
    std::condition_variable m_changed;
    bool m_stop = false;
    uint64_t m_calls = 0; // calls begun so far; the running one's number while `m_running`
    bool m_running = false;
    Kind m_kind = Kind::Use;
    std::chrono::steady_clock::time_point m_started;
    bool m_cutShort = false;    // a call was cut since TakeCutShort last answered
    bool m_sending = false;     // the watchdog is between deciding to send and having sent
    bool m_serversNoted = true; // the running Open's servers are in `m_servers`
    bool m_serverAnswers = false; // the server a call was cut short for answered since TakeServerAnswers
    // The watchdog thread's alone: the servers as the last Open found them; the window owning the name of the server
    // a call was cut short for, while it is asked whether it answers again, and when it was last asked.
    std::map<unsigned long, unsigned long> m_servers;
    unsigned long m_askedOwner = 0;
    std::chrono::steady_clock::time_point m_asked;
    std::thread m_thread;
};

} // namespace gui
