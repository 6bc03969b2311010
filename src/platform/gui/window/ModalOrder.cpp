#include "platform/gui/window/ModalOrder.h"

#include "platform/gui/window/Desktop.h"

#include <atomic>
#include <vector>

namespace gui {
namespace {

// The properties a modal run's dialog carries: the window it was shown over (a handle: that window may go first),
// and the run's number, the later the higher (the innermost of nested runs).
constexpr const wchar_t* kShownOverProp = L"gui.ShownOver";
constexpr const wchar_t* kModalRunProp = L"gui.ModalRun";

// A chain of windows shown over one another is short; a longer one would be a loop.
constexpr int kLongestChain = 32;

std::atomic<uintptr_t> g_runs{0};

// Whether `window` is `top` to the player: itself, the dialog it carries, or the background that carries it.
bool SameToThePlayer(const CWnd& window, const CWnd& top) {
    if (&window == &top || top.HostedWindow() == &window)
        return true;
    const CWnd* host = top.GetOwner();
    return host && host->HostedWindow() == &top && host == &window;
}

// The windows from `dialog` down to the one it stands over that is `top` to the player, `top`'s own left out; empty
// when the chain does not reach it.
std::vector<CWnd*> ChainDownTo(CWnd& dialog, const CWnd& top) {
    std::vector<CWnd*> chain{&dialog};
    CWnd* over = ShownOver(dialog);
    for (int step = 0; over && step < kLongestChain; ++step, over = ShownOver(*over)) {
        CWnd* overTop = over->GetTopLevel();
        if (SameToThePlayer(*overTop, top))
            return chain;
        chain.push_back(overTop);
    }
    return {};
}

} // namespace

CWnd* ActiveTopLevel() {
    CWnd* focus = CWnd::GetFocus();
    return focus && focus->m_hWnd ? focus->GetTopLevel() : nullptr;
}

void BeginModalRun(CWnd& dialog, CWnd* over) {
    if (over && over->GetTopLevel() != &dialog)
        dialog.SetProp(kShownOverProp, over->GetTopLevel()->m_hWnd);
    dialog.SetProp(kModalRunProp, reinterpret_cast<HANDLE>(++g_runs));
}

bool RunsModal(const CWnd& top) {
    return top.GetProp(kModalRunProp) != nullptr;
}

CWnd* ShownOver(const CWnd& top) {
    if (CWnd* owner = top.GetOwner())
        return owner;
    return CWnd::FromHandle(static_cast<HWND>(top.GetProp(kShownOverProp)));
}

CWnd* ModalDialogOver(const CWnd& top) {
    CWnd* innermost = nullptr;
    uintptr_t latest = 0;
    for (CWnd* w : TopLevelWindows()) {
        const auto run = reinterpret_cast<uintptr_t>(w->GetProp(kModalRunProp));
        if (run > latest && w->IsWindowVisible() && !ChainDownTo(*w, top).empty()) {
            innermost = w;
            latest = run;
        }
    }
    return innermost;
}

bool BringModalDialogForward(CWnd& top) {
    CWnd* dialog = ModalDialogOver(top);
    if (!dialog)
        return false;
    const std::vector<CWnd*> chain = ChainDownTo(*dialog, top);
    // From the bottom up, each over the one before; the dialog last, with the keyboard.
    for (auto it = chain.rbegin(); it + 1 != chain.rend(); ++it)
        if ((*it)->IsWindowVisible())
            (*it)->BringWindowToTop();
    if (dialog->IsIconic())
        dialog->ShowWindow(SW_RESTORE);
    dialog->SetForegroundWindow();
    return true;
}

CWnd* KeysToModalDialog(CWnd& top) {
    CWnd* dialog = ModalDialogOver(top);
    if (dialog)
        FocusInto(*dialog);
    return dialog;
}

bool ActivatedUnderModalRun(CWnd& top) {
    CWnd* dialog = KeysToModalDialog(top);
    if (!dialog)
        return false;
    if (auto desktop = GetDesktop())
        desktop->KeepOver(dialog->m_hWnd, top.m_hWnd);
    return true;
}

bool RestackedUnderModalRun(CWnd& top) {
    if (!top.IsWindowVisible() || top.IsIconic())
        return false;
    CWnd* dialog = ModalDialogOver(top);
    if (!dialog)
        return false;
    if (auto desktop = GetDesktop())
        desktop->KeepOver(dialog->m_hWnd, top.m_hWnd);
    return true;
}

void GiveKeyboardBack(CWnd* over, HWND opener) {
    CWnd* back = CWnd::FromHandle(opener);
    if (back && !back->IsWindowVisible())
        back = nullptr;
    CWnd* top = back ? back->GetTopLevel() : over ? over->GetTopLevel() : nullptr;
    if (top && top->IsWindowVisible() && !top->IsIconic())
        top->SetForegroundWindow();
    // The control that opened the run may still be off (the opener turns its buttons on again once the run
    // returns): it gets the keyboard all the same, as on the system. A window that opened it as a whole gives the
    // keyboard to the control it keeps it at.
    if (back && back != back->GetTopLevel())
        back->SetFocus();
    else if (top)
        FocusInto(*top);
}

} // namespace gui
