#pragma once
// A client folder in a temporary folder with loaded launcher settings, a log file, scripted message boxes and
// an engine whose content-update steps are recorded instead of run, hosted by the headless host.
#include "core/files/ModulePath.h"
#include "core/files/ProgramFolder.h"
#include "core/serverlist/AttachedSettings.h"
#include "core/settings/UpdateSetting.h"
#include "core/text/Logger.h"
#include "core/text/TextConv.h"
#include "platform/msg/MessageQueue.h"
#include "support/SandboxEnv.h"
#include "support/ScriptedMessageBoxes.h"
#include "support/TempDir.h"
#include "update/HeadlessHost.h"
#include "update/LauncherAppState.h"
#include "update/UpdateMessages.h"
#include "update/UpdateMgr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace updatetest {

// The engine with the steps of the content update recorded; the comparison runs a function the test gives.
class RecordingEngine : public CUpdateMgr {
public:
    std::vector<std::string> Calls() const {
        std::lock_guard guard(lock);
        return calls;
    }
    std::vector<std::pair<int, int>> Choices() const {
        std::lock_guard guard(lock);
        return choices;
    }
    void OnErrorChoice(ErrorChoiceKind kind, int answer) override {
        std::lock_guard guard(lock);
        choices.emplace_back(kind, answer);
    }
    void OnUpdateInfoLoaded() override { Note("OnUpdateInfoLoaded"); }
    void ApplyDownloadedFile() override { Note("ApplyDownloadedFile"); }
    bool DownloadNextDiffFile(const std::wstring&) override {
        Note("DownloadNextDiffFile");
        return true;
    }
    bool RunComparison(UpdateKind kind) override {
        Note("RunComparison " + std::to_string(static_cast<int>(kind)));
        return comparison ? comparison(kind) : true;
    }

    std::function<bool(UpdateKind kind)> comparison;

private:
    void Note(std::string call) {
        std::lock_guard guard(lock);
        calls.push_back(std::move(call));
    }
    mutable std::mutex lock;
    std::vector<std::string> calls;
    std::vector<std::pair<int, int>> choices;
};

// The environment of one engine: folders, settings, log, message boxes and the application's values.
class EngineEnvironment {
public:
    EngineEnvironment() : sandbox(dir.path()) {
        std::filesystem::create_directories(dir / "client");
        clientFolder = (dir / "client").wstring();
        SetProgramFolder(clientFolder);
        settings.m_strOrvanceVer = "1";
        settings.m_strUpdateExe = "Vudazezore.exe";
        SetUpdateSetting(&settings);
        SetLogFilePath((dir / "log.txt").wstring());
        LauncherAppState& app = GetLauncherAppState();
        app.skipSelfUpdate = 0;
        app.keepDownloadTemp = 0;
        app.launcherPath = clientFolder + L"/Vudazezore.exe";
        app.launcherFileName = L"Vudazezore.exe";
        app.exitProcess = [this](int code) {
            exitCode = code;
            ++exitCount;
        };
        app.closeInstanceMutex = [this] { ++mutexClosed; };
        testsupport::WriteFile(dir / "client" / "Vudazezore.exe", "launcher v1");
        SetAttachedTexts("", "");
    }
    ~EngineEnvironment() {
        SetAttachedTexts("", "");
        SetUpdateSetting(nullptr);
        SetLogFilePath(L"");
        SetProgramFolder(GetModuleDir());
        LauncherAppState& app = GetLauncherAppState();
        app.exitProcess = nullptr;
        app.closeInstanceMutex = nullptr;
        app.launcherPath.clear();
        app.skipSelfUpdate = 0;
        app.keepDownloadTemp = 0;
    }

    // The log written so far.
    std::wstring Log() const {
        FlushLog();
        return Gb18030ToWide(testsupport::ReadFile(dir / "log.txt"));
    }
    size_t LogCount(const std::wstring& text) const {
        const std::wstring log = Log();
        size_t count = 0;
        for (size_t at = log.find(text); at != std::wstring::npos; at = log.find(text, at + text.size()))
            ++count;
        return count;
    }
    std::filesystem::path Client(const std::string& name) const { return dir / "client" / name; }

    testsupport::TempDir dir;
    testsupport::SandboxEnv sandbox;
    std::wstring clientFolder;
    CUpdateSetting settings;
    testsupport::ScriptedMessageBoxes boxes;
    // The hand-over thread ends the process through these instead.
    std::atomic<int> exitCode{0};
    std::atomic<int> exitCount{0};
    std::atomic<int> mutexClosed{0};
};

// The engine and its host on the test's thread.
class EngineTest : public ::testing::Test {
protected:
    EngineTest() : host(engine) { engine.PrepareDownloadTemp(); }

    // Pumps the test thread's messages until the condition holds (bounded).
    static bool Pump(const std::function<bool()>& done) { return PumpMessagesUntil(done, std::chrono::seconds(60)); }
    // Handles every message queued for the test thread, including those posted while handling them.
    static void Drain() {
        PumpMessagesUntil([] { return false; }, std::chrono::milliseconds(0));
    }
    void PostStage(WPARAM wParam) { PostMessageW(host.GetHandle(), kMsgStageResult, wParam, 0); }
    // The boxes shown so far.
    std::vector<platform::MessageBoxRequest> Boxes() const { return env.boxes.Shown(); }

    EngineEnvironment env;
    RecordingEngine engine;
    HeadlessHost host;
};

} // namespace updatetest
