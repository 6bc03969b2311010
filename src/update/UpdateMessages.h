#pragma once
// The private window messages between the update engine and the launcher windows, and the control ids the
// engine names in them. Heap payloads (0x4FB's parsed list, 0x50F's wide string) travel as message payloads
// (platform/msg/Payload.h): the handler takes them with TakePayload, the message layer frees any it never takes.
#include "platform/msg/Messages.h"
#include "update/StageRouting.h"

// Main dialog.
constexpr UINT kMsgStageResult = 0x4FE;  // wParam stage << 16 | ok (low word), lParam the fetch's number or 0
constexpr UINT kMsgStartUpdate = 0x4FC;  // start the update on a short-lived thread
constexpr UINT kMsgServerList = 0x4FB;   // wParam ParsedServerList payload, lParam 0 default / 1 downloaded
constexpr UINT kMsgExtraUpdate = 0x4FA;  // continue the Extra update on the UI thread
constexpr UINT kCmdStartGame = 1031;     // WM_COMMAND id of the start button
constexpr UINT kMsgRunGame = 0x4F9;      // start the game on the UI thread (CUpdateMgr::RunGame)
constexpr UINT kMsgSaveStartSetting = 0x4F8; // sent: save the window size and mode before a game start

// Progress dialog.
constexpr UINT kMsgProgressText = 0x50F;  // wParam control id, lParam std::wstring payload
constexpr UINT kMsgBarRange = 0x510;      // wParam bar id, lParam maximum (<= 0 empties the range)
constexpr UINT kMsgBarPos = 0x511;        // wParam bar id, lParam position
constexpr UINT kMsgShowProgress = 0x513;  // wParam SW_SHOW (5) or SW_HIDE (0)
constexpr UINT kMsgSizeDisplay = 0x514;   // lParam the size-display switch

// Background window.
constexpr UINT kMsgQuit = 0x4C8; // (wParam, lParam): (0, 0) cancel, (1, 1) after a game start

constexpr int kSwHide = 0;
constexpr int kSwShow = 5;

// Controls of the progress dialog.
constexpr int kBarOverall = 1036;
constexpr int kBarFile = 1037;
constexpr int kLineFile = 1040;
constexpr int kLineStage = 1041;
constexpr int kLineStatus = 1042;

// 0x4FE's wParam: the stage in the high word, success in the low word.
constexpr WPARAM PackStageResult(UpdateStage stage, int ok) {
    return static_cast<WPARAM>((static_cast<unsigned>(stage) << 16) | (static_cast<unsigned>(ok) & 0xFFFFu));
}
inline UpdateStage StageOf(WPARAM wParam) {
    return StageFromNumber(static_cast<int>((wParam >> 16) & 0xFFFF));
}
constexpr bool StageSucceeded(WPARAM wParam) {
    return (wParam & 0xFFFF) != 0;
}
