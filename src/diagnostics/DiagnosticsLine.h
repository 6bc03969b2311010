#pragma once
// One line of the game check's report, as the check worker posts it to the report window.
#include <string>

#include "platform/msg/Messages.h"

// Message 0x464: wParam a DiagnosticsLine payload (platform/msg/Payload.h) the window takes, lParam 0.
constexpr UINT WM_DIAGNOSTICS_LINE = WM_USER + 100;

// What a line is: an ordinary report line, or the verdict that ends the report.
enum DiagnosticsCode : int {
    Progress = 0,              // an ordinary report line
    Passed = 1,                // verdict: every required stage passed and the network is not slow
    Exception = 2,             // verdict: an unexpected error ended the check
    NetworkUnstable = 3,       // verdict: no server list loaded, or both round-trip tests were slow
    CompletedWithProblems = 4, // verdict: the check ran through but a required stage failed
    Stopped = 5,               // the check was stopped; the window closes
};

struct DiagnosticsLine {
    int code = Progress;
    std::wstring text;
};
