#pragma once
// The stand-in for the launcher windows while they do not exist: one window of the message layer that takes the
// place of the main dialog, the progress dialog and the background window for the update engine. It handles
// their private messages as they do (stage results go to the engine, 0x4FC starts the update on a short-lived
// thread, server lists and texts are taken over and freed), records what it receives, and can print progress
// lines. Progress texts and bars, a few per file, are kept as their latest state and counted, not recorded one
// by one. The real dialogs replace it; the engine does not know which one it talks to.
#include "platform/msg/Window.h"
#include "update/StageRouting.h"

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class CUpdateMgr;

struct HostEvent {
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    std::string listText; // 0x4FB: the server-list document
};

class HeadlessHost : public platform::WindowObject {
public:
    // Creates the window on the calling thread (the UI thread) and points the engine's three windows at it.
    explicit HeadlessHost(CUpdateMgr& engine);
    // Joins the update-start thread, ends the engine's download queue and worker (they report to this window)
    // and destroys the window.
    ~HeadlessHost() override;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // Progress lines ("[状态] ...", "[文件] 40%") go here when set (the launcher prints them on the terminal).
    std::function<void(const std::wstring& line)> printLine;
    // Called with each server-list document (lParam 0 built-in, 1 downloaded or backup).
    std::function<void(const std::string& text, int source)> onServerList;
    // When set, the host ends the thread's message loop (PostQuitMessage) once the update has nothing more to do:
    // the progress dialog is hidden, or the background window is asked to close.
    bool quitWhenDone = false;
    // The server the start button (command 1031) acts on: list number (0 published, 1 test) and index.
    std::optional<std::pair<int, int>> selectedServer;

    // The messages received other than progress texts and bars, in order.
    std::vector<HostEvent> Events() const;
    // The last text of a line (1040 file, 1041 stage, 1042 status) and the last range and position of a bar.
    std::wstring LineText(int controlId) const;
    LPARAM BarRange(int barId) const;
    LPARAM BarPos(int barId) const;
    bool ProgressShown() const;
    // Number of messages of this kind received (progress texts and bars included).
    size_t Count(UINT message) const;
    size_t CountStage(UpdateStage stage, bool ok) const;

private:
    void Record(HostEvent event);
    void PrintBar(int barId);
    void RunDone();

    CUpdateMgr& m_engine;
    std::thread m_startThread;
    mutable std::mutex m_lock;
    std::vector<HostEvent> m_events;
    std::map<UINT, size_t> m_counts;
    std::wstring m_lines[3];
    LPARAM m_range[2] = {0, 0};
    LPARAM m_pos[2] = {0, 0};
    int m_printedPercent[2] = {-1, -1};
    bool m_shown = false;
};

// Dispatches the calling thread's messages until `done` holds or `limit` has passed, sleeping on the queue in
// between (no polling). True when `done` holds.
bool PumpMessagesUntil(const std::function<bool()>& done,
                       std::chrono::milliseconds limit = std::chrono::seconds(60));
