#pragma once
// Files of a download that is not finished yet. A transfer writes beside its target under a name of its own
// and only a successful download replaces the target, so a failed or cancelled one leaves the target as it
// was (no partial body, no empty file, no error or redirect page under the target's name).
#include <cstddef>
#include <cstdio>
#include <string>

// A new name in the target's folder for bytes on their way to `target`: the target's name followed by
// ".dl", the process id, "-" and a counter; never the name of another running download of this process.
std::wstring TempNameBeside(const std::wstring& target);

// Takes the lock that marks `file` (opened under a TempNameBeside name) as being written; it is released when
// the file is closed, or when the process ends however it ends.
void LockWhileWriting(FILE* file);

// Removes from `folder` (not its sub-folders) the files under TempNameBeside names that no download is writing
// any more: what a killed or crashed run left behind. A file whose lock (LockWhileWriting) is held stays, and so
// does one that a live process other than this one may have just created and not locked yet (changed within the
// last minute). Files of any other name, links and folders are never touched. Returns how many were removed,
// each with a log line.
size_t RemoveAbandonedDownloads(const std::wstring& folder);

// Replaces `target` by `written` in one step (rename within the folder). False, with a log line, when the
// rename fails; `written` is then removed.
bool ReplaceTargetWith(const std::wstring& written, const std::wstring& target);

// Removes a file that is not wanted any more; a missing file is no error.
void RemoveLeftover(const std::wstring& path);
