#pragma once
// The normal run with windows: the launcher's background window on the X server named by DISPLAY, the main
// window over it and the update engine reporting to them.
class COrvanceApp;

// Runs the windows until the launcher is done; true then. False at once, with nothing shown, when there is no
// display to show them on (DISPLAY unset or no X server answering).
bool RunWindowed(COrvanceApp& app);
