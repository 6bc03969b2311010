#pragma once
// How the runs without windows (the command-line run, the content-update demo) print the engine's progress lines.
#include <string>

// Prints one progress line, indented by `indent`, on stdout. A failed download is one step of the mirror
// failover, not the end of the update: a second line says that the next mirror is tried.
void PrintTerminalProgressLine(const std::wstring& line, const char* indent = "");
