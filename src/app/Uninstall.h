#pragma once
// Uninstalling the launcher takes two processes. The uninstaller ("DEL") asks the player, removes the
// shortcuts, the menu folder and the uninstall entry, copies the program file into a fresh private folder under
// the temporary folder and starts the copy as the temporary remover ("TMP <uninstaller pid> <launcher path>").
// The remover waits until the uninstaller has ended, then deletes the launcher file and what the launcher made
// beside it, and removes the launcher's folder only when nothing else is left in it. It deletes its own copy.
#include <string>

class COrvanceApp;

// The uninstall branch of the start-up: always 0 (FALSE), so the process ends. Answering "No" (or leaving the
// question unanswered) changes nothing.
int RunUninstaller(COrvanceApp& app);

// The remover, from the argument text "TMP <pid> <launcher path>": 0 (FALSE) when the text has 4 characters or
// fewer, else 1 (TRUE) after its work. A path whose file name differs from the remover's own (the copy keeps the
// launcher's name) or that is not absolute deletes nothing. Every step logs a failure and goes on.
int RunTempRemover(const std::wstring& argumentText);

// How long the remover waits for the uninstaller to end before it goes on anyway.
constexpr int kRemoverWaitMs = 10000;

// Whether a folder may be removed by the remover at all: not the root, not the home folder, not a folder that
// holds the home folder, and an absolute path.
bool IsRemovableFolder(const std::wstring& folder);
