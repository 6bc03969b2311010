#pragma once
// Paths that arrive in outside data (version lists, package indexes, zip entries) and must name something
// inside a target folder. '\' is read as '/', and a leading separator stands for the target folder's root.
#include <string>
#include <string_view>

// True when the text alone can name something under a folder: it holds at least one segment besides "." and
// empty ones, no segment is "..", no segment starts with a drive letter ("C:"), and it holds no NUL.
bool IsSafeRelativePath(std::wstring_view relative);

// Joins `relative` under `root` (made absolute like GetFullPath; "." and doubled separators dropped, no trailing
// separator) into `out`. False, with `out` untouched, when IsSafeRelativePath fails or when a part of the joined
// path that already exists is a symbolic link that dangles or leads outside the root.
bool ResolvePathUnderRoot(const std::wstring& root, std::wstring_view relative, std::wstring& out);
