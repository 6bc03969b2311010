#pragma once
// The register-window mode with windows: the registration window alone on the X server named by DISPLAY.
#include "windows/WindowSeams.h"

// Shows the registration window and returns when it is closed; true then. False at once, with nothing shown,
// when there is no display to show it on.
bool RunRegisterWindowOnDisplay(const RegistrationArgs& args);
