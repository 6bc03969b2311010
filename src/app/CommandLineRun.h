#pragma once
// The normal run until the launcher's windows exist: fetches the server list from the mirrors the settings name
// (or takes the file or ';'-separated mirror list given as the argument text), falls back to the built-in list,
// and prints the launcher section, the group tree and the servers it would offer. While it runs, a second start
// in the same client folder asks it to come to the front; it answers by saying so on standard output.
#include <string>

class COrvanceApp;

// Runs until the list is printed; expects the settings loaded, the log open and libcurl initialised.
// Returns true when a server list was shown.
bool RunCommandLineServerList(COrvanceApp& app);
