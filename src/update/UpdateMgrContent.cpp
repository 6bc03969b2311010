// Steps of the game start whose full forms come with that part of the engine; until then each says in the log
// that it is missing.
#include "update/UpdateMgr.h"

#include "core/text/Logger.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

namespace {

void LogMissingStep(const wchar_t* step) {
    LogLine(fmt::format(L"{}: 本版本不含此更新步骤", step));
}

} // namespace

void CUpdateMgr::OnErrorChoice(ErrorChoiceKind kind, int answer) {
    LogLine(fmt::format(L"OnErrorChoice: kind {} answer {}", kind, answer));
    LogMissingStep(L"OnErrorChoice");
}

void CUpdateMgr::OnStartGameCommand(int list, int index) {
    LogLine(fmt::format(L"OnStartGameCommand: list {} index {}", list, index));
    LogMissingStep(L"OnStartGameCommand");
}
