#pragma once
// A window for dialog tests to open modal dialogs over (header only, for tests that link the window classes).
// A message posted to it before a dialog opens is served by the dialog's modal loop, with the dialog up: that is
// where a test acts on the dialog. Each step runs from its own message, so the loop looks at whether the dialog
// has ended between two steps.
#include "platform/gui/window/Dialog.h"

#include <deque>
#include <functional>

namespace testsupport {

inline constexpr UINT kMsgRunScript = WM_USER + 77;

class OwnerWindow : public CWnd {
public:
    using Step = std::function<void(CDialog&)>;
    OwnerWindow() {
        m_map.On(kMsgRunScript, [this](WPARAM, LPARAM) -> LRESULT {
            CDialog* dialog = TopModalDialog();
            if (!dialog || steps.empty())
                return 0;
            const Step step = std::move(steps.front());
            steps.pop_front();
            step(*dialog);
            if (!steps.empty())
                PostMessage(kMsgRunScript);
            return 0;
        });
        CreateEx(0, L"Owner", L"", WS_POPUP | WS_VISIBLE, MakeRect(100, 80, 800, 560), nullptr, 0);
    }
    ~OwnerWindow() override { DestroyWindow(); }

    // Runs `open` (which opens a modal dialog) with the steps acting on the dialog once it is up.
    int Run(std::deque<Step> script, const std::function<int()>& open) {
        steps = std::move(script);
        PostMessage(kMsgRunScript);
        return open();
    }

private:
    static CDialog* TopModalDialog() {
        CDialog* found = nullptr;
        EnumWindows(
            [](HWND hwnd, LPARAM param) -> BOOL {
                auto* dialog = dynamic_cast<CDialog*>(CWnd::FromHandle(hwnd));
                if (dialog && dialog->IsModal() && dialog->IsWindowVisible()) {
                    *reinterpret_cast<CDialog**>(param) = dialog;
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&found));
        return found;
    }
    std::deque<Step> steps;
};

} // namespace testsupport
