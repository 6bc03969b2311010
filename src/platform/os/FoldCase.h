#pragma once
// Case folding of wide text, for names that compare without regard to letter case (registry keys and values,
// file names on a case-blind file system, shortcut targets).
#include <string>

namespace platform {

// The text with every character lower-cased by the C library's wide rules.
std::wstring FoldCase(std::wstring text);

} // namespace platform
