#pragma once
// Pieces of paths and URLs. Paths are '/'-separated; a '\' that arrives in data is read as a separator too.
#include <string>
#include <string_view>

// The file name of a path ('/' or '\' ends a folder): with `withExtension` the whole name, otherwise the name
// without the text from its last '.' on ("file.tar.gz" -> "file.tar"). Empty when the path ends in a separator.
std::wstring SplitPathFileName(const std::wstring& path, bool withExtension);
// The file name of a path with its extension.
std::wstring GetFileNameWithExt(const std::wstring& path);
// The text after the last '.', without the dot; empty when there is none or a separator follows it.
std::wstring GetFileExtW(const std::wstring& path);
// The text before the last occurrence of `c`, the text's final character not counted; texts shorter than 3
// characters and texts without `c` come back unchanged. "a/b/c" -> "a/b", "a/b/" -> "a".
std::string StrCutAtLast(const std::string& text, char c);

// Absolute canonical path: '\' becomes '/', a relative path is put under `base` (the program's folder when
// `base` is empty), doubled separators collapse, "." and ".." segments are resolved (".." stops at the root).
// A trailing '/' stays. False, leaving the joined path, when the result would be longer than a path can be.
bool GetFullPath(std::wstring& path, const std::wstring& base);
// Absolute canonical URL: '\' becomes '/', a URL without "://" is put under `base` (when not empty), doubled
// slashes collapse (the scheme's "://" stays), "." and ".." path segments are resolved and unsafe characters
// (blanks, controls, quotes, angle brackets, bytes past ASCII...) are percent-escaped.
bool NormalizeUrl(std::string& url, const std::string& base);

// True when a name taken from outside data can stand as exactly one path segment: not empty, not "." or "..",
// and free of '/', '\', ':' (a drive letter) and NUL. Lists name folders and files this way; a name that fails
// is never used as a path.
bool IsSafePathSegment(std::string_view name);
