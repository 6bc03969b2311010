#pragma once
// The skin folder: a folder that holds a layout file for every skin window (and the images by id) replaces the
// built-in skin, so operators can change the look without a new program.
#include <string>

// True when the folder (ending with a separator) exists and holds every layout file of the window table.
bool SkinDirComplete(const std::wstring& folder);

// The skin folder to use, ending with '/', or empty for none (layouts and images then come from the resources).
// Candidates in order: <program folder>/Extra/<group id>/OrvanceUI/, then <program folder>/OrvanceUI/. A group id
// that is not a plain folder name (a separator, "." or "..") is refused with a log line: that candidate is skipped.
std::wstring FindSkinDir();
