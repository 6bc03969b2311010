// Stand-ins for the game-start steps that the content phases call (the pre-launch update of a repair and the
// game start after the Extra phase); the game start replaces them with its own.
#include "update/UpdateMgr.h"

#include "core/text/Logger.h"

void CUpdateMgr::StartPreLaunchUpdate(const LoginSvrInfo&) {
    LogLine(L"StartPreLaunchUpdate: 本版本不含此更新步骤");
}

void CUpdateMgr::RunGame() {
    LogLine(L"RunGame: 本版本不含此更新步骤");
}
