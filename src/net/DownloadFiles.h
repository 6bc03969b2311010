#pragma once
// Files of a download that is not finished yet. A transfer writes beside its target under a name of its own
// and only a successful download replaces the target, so a failed or cancelled one leaves the target as it
// was (no partial body, no empty file, no error or redirect page under the target's name).
#include <string>

// A new name in the target's folder for bytes on their way to `target`: the target's name followed by
// ".dl", the process id and a counter; never the name of another running download of this process.
std::wstring TempNameBeside(const std::wstring& target);

// Replaces `target` by `written` in one step (rename within the folder). False, with a log line, when the
// rename fails; `written` is then removed.
bool ReplaceTargetWith(const std::wstring& written, const std::wstring& target);

// Removes a file that is not wanted any more; a missing file is no error.
void RemoveLeftover(const std::wstring& path);
