#pragma once
// The player's answer to an update-engine message box, turned into the engine's next step. Kinds: 1 an update
// information or sub-package version file failed; 2 a changed client file failed; 3 a version or agent list
// failed; 4 the area's Extra list failed; 5 a changed test-client, agent or Extra file failed; 6 the game runs
// while its files must be updated; 7 the game executable is missing. The engine carries the step out; the
// decision itself touches nothing but the log and, for kinds 4 and 5 answered Cancel, a follow-up box.
#include "platform/msg/MessageBox.h"

#include <string>

// Kind 6's buttons: Cancel, Try Again (default), Continue.
inline constexpr UINT kRunningClientBoxStyle = MB_CANCELTRYCONTINUE | MB_DEFBUTTON2;

enum class ErrorNextStep {
    Nothing,             // the update stops where it is; the player can start again
    FinishClientUpdate,  // FinishClientUpdate(1, 1): end the client update and go on with the next phase
    FinishOemUpdate,     // FinishOemUpdate(any, 1): end the OEM and Extra update and go on to the game start
    EndUpdate,           // set update kind 1, phase 5 and run state 1; nothing more runs
    AskCloseClientAgain, // AskCloseRunningClient again; once the game has ended and the version-list download
                         // waits for it, PrepareVersionFileDownload
    QuitLauncher,        // post 0x513 (0, 0) to the progress dialog and 0x4C8 (0, 0) to the background window
    MinimiseAndQuit,     // post 0x4C8 (1, 1) to the background window
    RepairServer,        // RepairSelectedServer(current server, 1, 1)
};

struct ErrorChoiceDecision {
    ErrorNextStep step = ErrorNextStep::Nothing;
    bool clearExpectedDigest = false; // clear the expected version-list digest before the step
};

struct ErrorChoiceContext {
    bool serverChosen = false;       // the engine has a current server (a start is under way)
    std::string clientverno;         // that server's `clientverno` (GB18030)
    std::wstring lastResultText;     // the text of the engine's last download result
    HWND owner = nullptr;            // owner of a follow-up box
};

// What an answer to a box of `kind` leads to. Kind 1 answered OK logs which skip the player chose; before any
// server was chosen it ends the update instead of going on towards a game start. Kinds 4 and 5 answered other
// than OK show their follow-up box (OK only) before returning EndUpdate. Unknown kinds: Nothing.
ErrorChoiceDecision DecideErrorChoice(int kind, int answer, const ErrorChoiceContext& context);

// Shows the box of `kind` (OK and Cancel; kind 6 its own buttons) through the message-box service and returns
// the decision for the answer. A kind of 0 is an information box (OK only) and gives Nothing.
ErrorChoiceDecision ShowErrorChoice(int kind, const std::wstring& text, const std::wstring& caption,
                                    const ErrorChoiceContext& context);
