#pragma once
// The dialog templates of the main dialog (102), the background window (103) and the progress dialog (104).

// Registers the three templates; registering again changes nothing.
void RegisterLauncherWindowTemplates();
