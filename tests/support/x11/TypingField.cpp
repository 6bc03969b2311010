/*
 * Opens a popup with an edit control on the presenter's desktop, clicks into the edit, and pumps
 * GUI events until focus or the expected text arrives.
 */
#include "support/x11/TypingField.h"

#include "platform/gui/present/X11Desktop.h"
#include "platform/gui/window/Desktop.h"
#include "platform/gui/window/Dialog.h"
#include "platform/gui/window/Shell.h"
#include "support/WaitUntil.h"
#include "support/x11/XInput.h"

namespace testsupport {

TypingField::TypingField(XvfbPresenter& x) {
    m_previousDesktop = gui::SetDesktop(x.presenter->Desktop());
    if (!window.CreateEx(0, L"test", L"", WS_POPUP | WS_VISIBLE, MakeRect(100, 100, 300, 80), nullptr, 0) ||
        !edit.CreateEx(0, L"Edit", L"", WS_CHILD | WS_VISIBLE, MakeRect(10, 10, 280, 24), &window, 5) ||
        x.WaitUntilShown(window) == 0)
        return;
    // The edit starts 10 pixels inside a popup at (100, 100), so it covers y 110 to 134 on screen
    // and 122 is its middle.
    ClickAt(x.probe, {200, 122});
    m_ready = WaitUntil([&] {
        gui::PumpPending();
        return CWnd::GetFocus() == &edit;
    });
}

TypingField::~TypingField() {
    // Child first, then parent, and the earlier desktop returns only once both windows are gone.
    edit.DestroyWindow();
    window.DestroyWindow();
    gui::SetDesktop(m_previousDesktop);
}

bool TypingField::Holds(const std::wstring& text, std::wstring* held) {
    std::wstring now;
    const bool holds = WaitUntil([&] {
        gui::PumpPending();
        return (now = edit.GetWindowText()) == text;
    });
    if (held)
        *held = now;
    return holds;
}

} // namespace testsupport
