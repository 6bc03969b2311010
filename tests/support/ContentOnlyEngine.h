#pragma once
// The update engine with its game start left out, for the tests, the demo and the benchmark of the content
// update: the pre-launch start fetches the update information from the given mirrors, the game start is only
// counted, and OK to a failed Extra list or file goes on towards the game as the game start's handler does.
#include "platform/msg/MessageBox.h"
#include "update/UpdateMgr.h"

#include <atomic>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

class ContentOnlyEngine : public CUpdateMgr {
public:
    void StartPreLaunchUpdate(LoginSvrInfo*) override {
        SetUpdateInfoUrls(MultiUrlCfg(updateInfoUrls));
        SetKind(UpdateKind::Client);
        SetPhase(UpdatePhase::ListsAndLauncher);
        DownloadUpdateInfo();
    }
    bool RunGame() override {
        ++gamesStarted;
        return true;
    }
    // Every answer is recorded (on the engine's UI thread).
    void OnErrorChoice(ErrorChoiceKind kind, int answer) override {
        choices.push_back({kind, answer});
        if ((kind == 4 || kind == 5) && answer == IDOK)
            FinishOemUpdate(1);
    }

    std::string updateInfoUrls;
    std::atomic<int> gamesStarted{0};
    std::vector<std::pair<int, int>> choices;
};

} // namespace testsupport
