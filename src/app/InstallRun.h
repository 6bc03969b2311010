#pragma once
// The first-run installer of a normal run: the installer's windows on the X server of DISPLAY.
class COrvanceApp;

// Runs the installer; true when it ended with OK. Without a display to show it on, the installer cannot ask the
// player anything: that is logged and the normal run goes on (true), as a run on the terminal does.
bool RunInstaller(COrvanceApp& app);
