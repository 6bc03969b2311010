/*
 * Receives the update engine's window messages in a single window and turns them into engine
 * calls, recorded events and printed progress. WindowProc is the hub: it passes stage results and
 * commands back to the engine, and stores texts and bar values for the query methods. The stored
 * state is shared under one mutex that is not recursive, so Record and PrintBar must be called
 * without holding it. PumpMessagesUntil supplies the message loop that lets the window receive
 * posted messages while a caller waits for a condition.
 */
#include "update/HeadlessHost.h"

#include "core/serverlist/ServerListData.h"
#include "platform/msg/MessageQueue.h"
#include "platform/msg/Payload.h"
#include "platform/msg/Sync.h"
#include "update/UpdateMessages.h"
#include "update/UpdateMgr.h"

#include <algorithm>
#include <fmt/format.h>
#include <fmt/xchar.h>

namespace {

// Relies on the line ids being consecutive: with 1040 as the first, 1041 gives index 1. Any id
// outside the range gives -1, which callers must test before indexing.
int LineIndex(int controlId) {
    return controlId >= kLineFile && controlId <= kLineStatus ? controlId - kLineFile : -1;
}

int BarIndex(int barId) {
    return barId == kBarOverall ? 0 : barId == kBarFile ? 1 : -1;
}

const wchar_t* LineLabel(int controlId) {
    switch (controlId) {
    case kLineFile:
        return L"文件";
    case kLineStage:
        return L"阶段";
    default:
        return L"状态";
    }
}

} // namespace

// The engine gets the same handle three times, so messages meant for different windows all arrive
// in one WindowProc.
HeadlessHost::HeadlessHost(CUpdateMgr& engine) : m_engine(engine) {
    const HWND window = CreateHandle();
    engine.SetMainWindow(window);
    engine.SetProgressWindow(window);
    engine.SetBackgroundWindow(window);
}

HeadlessHost::~HeadlessHost() {
    // Joined first because the thread calls into the engine, which is shut down next.
    if (m_startThread.joinable())
        m_startThread.join();
    // The engine's download callbacks and worker report to this window from their threads: they end before the
    // window goes, and the engine is left without windows.
    m_engine.Shutdown();
    m_engine.ForgetWindow(GetHandle());
    // Messages still queued for this window (and their payloads) are dropped with the handle.
    DestroyWindow(GetHandle());
}

// The count and the event change under one lock, so another thread cannot see one without the
// other.
void HeadlessHost::Record(HostEvent event) {
    std::lock_guard guard(m_lock);
    ++m_counts[event.message];
    m_events.push_back(std::move(event));
}

void HeadlessHost::RunDone() {
    if (quitWhenDone)
        PostQuitMessage(0);
}

// Prints a bar's percentage when it enters another tenth. With a range of 2000, position 900 gives
// 45; after that is printed, 47 is held back and 50 is printed. The line is printed after the lock
// is released, so the callback may query this object.
void HeadlessHost::PrintBar(int barId) {
    const int index = BarIndex(barId);
    if (!printLine || index < 0)
        return;
    int percent = 0;
    {
        std::lock_guard guard(m_lock);
        // Without a positive range there is nothing to divide by.
        if (m_range[index] <= 0)
            return;
        percent = static_cast<int>(std::clamp<LPARAM>(m_pos[index] * 100 / m_range[index], 0, 100));
        // One line per tenth of the bar keeps the terminal readable.
        if (percent / 10 == m_printedPercent[index] / 10 && percent != 100)
            return;
        // 100 passes the check above every time, so this one keeps it from being printed twice.
        if (percent == m_printedPercent[index])
            return;
        m_printedPercent[index] = percent;
    }
    printLine(fmt::format(L"[{}] {}%", barId == kBarFile ? L"下载" : L"总进度", percent));
}

// Runs on the thread that dispatches the window's messages. Messages that carry a payload hand
// over its ownership here: TakePayload takes it from wParam for a server list and from lParam for
// a progress text.
LRESULT HeadlessHost::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case kMsgStageResult:
        Record({message, wParam, lParam, {}});
        if (StageSucceeded(wParam))
            m_engine.OnStageSucceeded(StageOf(wParam), lParam);
        else
            m_engine.OnStageFailed(StageOf(wParam), lParam);
        return 0;
    case kMsgStartUpdate:
        Record({message, wParam, lParam, {}});
        // Assigning to a std::thread that is still joinable ends the program, so the previous
        // start is waited for first.
        if (m_startThread.joinable())
            m_startThread.join();
        // StartUpdate runs on its own thread, so this window can go on handling messages
        // meanwhile.
        m_startThread = std::thread([this] { m_engine.StartUpdate(); });
        return 0;
    case kMsgServerList: {
        const auto list = platform::TakePayload<ParsedServerList>(wParam);
        // wParam is recorded as 0 because the payload it pointed to has been taken over; the text
        // is kept as a copy.
        Record({message, 0, lParam, list ? list->text : std::string()});
        if (list && onServerList)
            onServerList(list->text, static_cast<int>(lParam));
        return 0;
    }
    case kMsgExtraUpdate:
        Record({message, wParam, lParam, {}});
        m_engine.ContinueExtraUpdate(false);
        return 0;
    case kMsgRunGame:
        Record({message, wParam, lParam, {}});
        m_engine.RunGame();
        return 0;
    case WM_COMMAND:
        // Only the low 16 bits hold the command id; the high word of WM_COMMAND carries a
        // notification code.
        Record({message, wParam, lParam, {}});
        // The start button acts on the selected server; the stand-in has a selection only when one was given.
        if ((wParam & 0xFFFF) == kCmdStartGame && selectedServer)
            m_engine.OnStartGameCommand(selectedServer->first, selectedServer->second);
        return 0;
    case kMsgProgressText: {
        const auto text = platform::TakePayload<std::wstring>(lParam);
        if (!text)
            return 0;
        // An unknown line id gives -1: its text is still printed, under the status label, and
        // counted, but not stored.
        const int index = LineIndex(static_cast<int>(wParam));
        if (printLine && !text->empty())
            printLine(fmt::format(L"[{}] {}", LineLabel(static_cast<int>(wParam)), *text));
        std::lock_guard guard(m_lock);
        ++m_counts[message];
        if (index >= 0)
            m_lines[index] = std::move(*text);
        return 0;
    }
    case kMsgBarRange:
    case kMsgBarPos: {
        const int index = BarIndex(static_cast<int>(wParam));
        {
            std::lock_guard guard(m_lock);
            ++m_counts[message];
            if (index >= 0) {
                if (message == kMsgBarRange) {
                    // A negative range is stored as 0, which keeps PrintBar silent.
                    m_range[index] = lParam > 0 ? lParam : 0;
                    // A new range starts a new run of the bar, so the last printed percentage is
                    // forgotten.
                    m_printedPercent[index] = -1;
                } else {
                    m_pos[index] = lParam;
                }
            }
        }
        if (message == kMsgBarPos)
            PrintBar(static_cast<int>(wParam));
        return 0;
    }
    // The inner block releases the lock before Record takes it again; holding it would deadlock.
    case kMsgShowProgress: {
        std::lock_guard guard(m_lock);
        m_shown = wParam == static_cast<WPARAM>(kSwShow);
    }
        Record({message, wParam, lParam, {}});
        if (wParam == static_cast<WPARAM>(kSwHide))
            RunDone();
        return 0;
    case kMsgSizeDisplay:
        Record({message, wParam, lParam, {}});
        return 0;
    case kMsgQuit:
        Record({message, wParam, lParam, {}});
        RunDone();
        return 0;
    default:
        return 0;
    }
}

// Returns a copy, so the caller can go through it while new messages arrive.
std::vector<HostEvent> HeadlessHost::Events() const {
    std::lock_guard guard(m_lock);
    return m_events;
}

std::wstring HeadlessHost::LineText(int controlId) const {
    std::lock_guard guard(m_lock);
    const int index = LineIndex(controlId);
    return index >= 0 ? m_lines[index] : std::wstring();
}

LPARAM HeadlessHost::BarRange(int barId) const {
    std::lock_guard guard(m_lock);
    const int index = BarIndex(barId);
    return index >= 0 ? m_range[index] : 0;
}

LPARAM HeadlessHost::BarPos(int barId) const {
    std::lock_guard guard(m_lock);
    const int index = BarIndex(barId);
    return index >= 0 ? m_pos[index] : 0;
}

bool HeadlessHost::ProgressShown() const {
    std::lock_guard guard(m_lock);
    return m_shown;
}

size_t HeadlessHost::Count(UINT message) const {
    std::lock_guard guard(m_lock);
    const auto found = m_counts.find(message);
    return found != m_counts.end() ? found->second : 0;
}

// Compares the whole packed value, so a stage counts only with exactly the result code 1 or 0.
size_t HeadlessHost::CountStage(UpdateStage stage, bool ok) const {
    std::lock_guard guard(m_lock);
    return static_cast<size_t>(std::count_if(m_events.begin(), m_events.end(), [&](const HostEvent& e) {
        return e.message == kMsgStageResult && e.wParam == PackStageResult(stage, ok ? 1 : 0);
    }));
}

// The condition is tested after each dispatched message, and the rest of the queue is left for
// later once it holds. The time limit is looked at only when the queue is empty, so messages
// already waiting are handled even with a limit of 0.
bool PumpMessagesUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                // Taking WM_QUIT off the queue would hide it from the outer message loop, so it is
                // posted again with the same exit code.
                PostQuitMessage(static_cast<int>(msg.wParam));
                return done();
            }
            DispatchMessageW(&msg);
            if (done())
                return true;
        }
        if (done())
            return true;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return false;
        // Messages wake the wait at once; the cap lets a condition that another thread changes be seen.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
        // With 5000 ms left the wait lasts at most 100 ms, with 30 ms left at most 30, so the
        // deadline is not overslept.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(std::min<long long>(left, 100)), QS_ALLINPUT);
    }
}
