#pragma once
// The execute permission of an installed file follows its content: a program (an ELF image, or a script whose
// first line starts with "#!") may be run, anything else may not. Every path that installs a file (a plain
// copy, an expanded ".fz", an extracted ".dz" entry, a ".pz" entry) ends with this, so a game program that an
// update replaced still starts and a data file never becomes runnable.
#include <string>
#include <string_view>

// True when the first bytes of a file are those of a program: the ELF magic, or "#!".
bool IsProgramContent(std::string_view firstBytes);

// Gives the regular file at `path` the execute bits the process's umask allows when its content is a program,
// and takes every execute bit away otherwise; the other permission bits stay. A symbolic link is not followed.
// False, with a log line, when the file cannot be opened or its mode cannot be changed.
bool SetRunnableByContent(const std::wstring& path);
