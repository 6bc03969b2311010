#pragma once
// The last failure of the version-list comparison or of the package reader, as the text shown to the player.
// One process-wide text under its own mutex; nothing clears it, a later failure replaces it.
#include <string>

void SetPatchLastError(const std::wstring& text);
// A copy of the text of the most recent failure; empty when nothing failed yet.
std::wstring GetPatchLastError();
