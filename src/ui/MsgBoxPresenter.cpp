#include "ui/MsgBoxPresenter.h"

#include "platform/gui/window/Wnd.h"
#include "ui/MsgBox.h"

#include <functional>

SkinnedMessageBoxPresenter::SkinnedMessageBoxPresenter(HWND uiWindow,
                                                       std::shared_ptr<platform::MessageBoxPresenter> fallback)
    : m_uiWindow(uiWindow), m_fallback(std::move(fallback)) {
    if (!m_fallback)
        m_fallback = std::make_shared<platform::TerminalMessageBoxPresenter>();
}

int SkinnedMessageBoxPresenter::Show(const platform::MessageBoxRequest& request) {
    const std::vector<int> buttons = platform::ButtonsOf(request.style);
    if (buttons.empty() || buttons.size() > 2)
        return m_fallback->Show(request);
    // The box has no title bar: the caption becomes its first line, so nothing the caller said is lost.
    const std::wstring text = request.caption.empty() ? request.text : request.caption + L"\r\n" + request.text;
    int answer = 0;
    // Runs on the UI thread: directly when called there, else sent and waited for (nothing when it is gone).
    // The owner is looked up there too.
    platform::CallOnWindowThread(m_uiWindow, [&] {
        const std::wstring title = request.caption.empty() ? platform::kUntitledBoxCaption : request.caption;
        answer = ShowMsgBox(CWnd::FromHandle(request.owner), text, buttons.size() == 2, title);
    });
    if (answer == IDOK)
        return buttons.front();
    if (answer == IDCANCEL)
        return buttons.back();
    return m_fallback->Show(request);
}

std::shared_ptr<platform::MessageBoxPresenter> InstallSkinnedMessageBoxes(HWND uiWindow) {
    auto presenter = std::make_shared<SkinnedMessageBoxPresenter>(uiWindow, nullptr);
    auto previous = platform::SetMessageBoxPresenter(presenter);
    if (previous)
        presenter = std::make_shared<SkinnedMessageBoxPresenter>(uiWindow, previous);
    platform::SetMessageBoxPresenter(presenter);
    return previous;
}
