#pragma once
// The message-box service's window presenter: once the launcher's windows exist, boxes of the service show as
// the skinned message box on the UI thread (asked for from another thread, the caller waits for the answer).
// Boxes the skinned box cannot show (three buttons), or that fail to open, go to the presenter installed before.
#include "platform/msg/MessageBox.h"
#include "platform/msg/Win32Types.h"

#include <memory>

class SkinnedMessageBoxPresenter : public platform::MessageBoxPresenter {
public:
    // `uiWindow`: a window of the UI thread, through which other threads reach that thread. `fallback` takes
    // the boxes this presenter cannot show; null means the terminal presenter.
    SkinnedMessageBoxPresenter(HWND uiWindow, std::shared_ptr<platform::MessageBoxPresenter> fallback);
    // One of the style's buttons; the first for OK, Enter and (for a one-button box) Escape, the second for
    // Cancel, Escape or closing.
    int Show(const platform::MessageBoxRequest& request) override;

private:
    HWND m_uiWindow;
    std::shared_ptr<platform::MessageBoxPresenter> m_fallback;
};

// Makes the service show its boxes as skinned boxes from now on; `uiWindow` is a window of the UI thread that
// lives as long as the windows do. Returns the presenter installed before (to put back at the end).
std::shared_ptr<platform::MessageBoxPresenter> InstallSkinnedMessageBoxes(HWND uiWindow);
