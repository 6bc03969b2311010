/*
 * Turns a box's kind and the pressed button into a decision that starts as Nothing, so an answer
 * no case handles leaves the update stopped. ShowErrorChoice picks the buttons and hands the
 * answer to DecideErrorChoice, whose result the caller must carry out.
 */
#include "update/ErrorChoices.h"

#include "core/text/Logger.h"

ErrorChoiceDecision DecideErrorChoice(int kind, int answer, const ErrorChoiceContext& context) {
    ErrorChoiceDecision decision;
    switch (kind) {
    case 1:
        if (answer != IDOK)
            break;
        // A clientverno that is empty or "0" counts as no test client here; it changes the logged
        // text only, not the step.
        LogLine(context.serverChosen && !context.clientverno.empty() && context.clientverno != "0"
                    ? L"测试客户端更新信息文件下载遇到错误，用户选择跳过并直接进入游戏"
                    : L"官方资料更新信息文件下载遇到错误，用户选择跳过并直接进入游戏");
        decision.clearExpectedDigest = true;
        // Without a chosen server there is no game to go on to: the update just ends.
        decision.step = context.serverChosen ? ErrorNextStep::FinishClientUpdate : ErrorNextStep::EndUpdate;
        break;
    case 2:
    case 3:
        if (answer == IDOK) {
            decision.clearExpectedDigest = true;
            decision.step = ErrorNextStep::FinishClientUpdate;
        }
        break;
    case 4:
    case 5:
        if (answer == IDOK) {
            decision.step = ErrorNextStep::FinishOemUpdate;
            break;
        }
        // The answer to this box is not read: it only tells the player the last result before the
        // update ends.
        MessageBox(context.owner,
                   (kind == 4 ? L"OEM资料列表下载遇到错误!可点[进入游戏]继续游戏!\r\nERROR:"
                              : L"根据差异列表更新OEM资料遇到错误!点[确定]忽略并继续游戏!\r\nERROR:") +
                       context.lastResultText,
                   L"", MB_OK);
        decision.step = ErrorNextStep::EndUpdate;
        break;
    case 6:
        if (answer == IDTRYAGAIN) {
            decision.step = ErrorNextStep::AskCloseClientAgain;
        } else if (answer == IDCONTINUE) {
            decision.step = ErrorNextStep::FinishClientUpdate;
        } else {
            // Cancel lands here, as does any value other than the two above.
            LogLine(L"取消更新,退出登录器");
            decision.step = ErrorNextStep::QuitLauncher;
        }
        break;
    case 7:
        // Tested against Cancel, not OK: any other answer starts the repair.
        decision.step = answer == IDCANCEL ? ErrorNextStep::MinimiseAndQuit : ErrorNextStep::RepairServer;
        break;
    default:
        break;
    }
    return decision;
}

ErrorChoiceDecision ShowErrorChoice(int kind, const std::wstring& text, const std::wstring& caption,
                                    const ErrorChoiceContext& context) {
    const UINT style = kind == 0 ? MB_OK : kind == 6 ? kRunningClientBoxStyle : MB_OKCANCEL;
    const int answer = MessageBox(context.owner, text, caption, style);
    return kind == 0 ? ErrorChoiceDecision{} : DecideErrorChoice(kind, answer, context);
}
