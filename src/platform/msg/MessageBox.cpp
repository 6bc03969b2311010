/*
 * Passes each message box to the current presenter and returns the ID of the chosen button. The
 * presenter pointer is shared by all threads: it is copied out under its lock, and the box is
 * shown after that lock is released. The terminal presenter derives the buttons and the default
 * answer from the style, prints them, and turns a typed line into one of those buttons.
 */
#include "platform/msg/MessageBox.h"

#include "platform/os/SystemText.h"

#include <unistd.h>

#include <cstdio>
#include <cwctype>
#include <iostream>
#include <mutex>
#include <string>

namespace platform {
namespace {

std::mutex g_presenterLock;
std::shared_ptr<MessageBoxPresenter> g_presenter;

std::shared_ptr<MessageBoxPresenter> CurrentPresenter() {
    std::lock_guard lock(g_presenterLock);
    // Runs at the first box and again after an empty pointer was installed; this default presenter
    // has no log function.
    if (!g_presenter) {
        g_presenter = std::make_shared<TerminalMessageBoxPresenter>();
    }
    return g_presenter;
}

} // namespace

// The result is null when nothing was installed and no box has been shown yet; handing that null
// back later still restores the default.
std::shared_ptr<MessageBoxPresenter> SetMessageBoxPresenter(std::shared_ptr<MessageBoxPresenter> presenter) {
    std::lock_guard lock(g_presenterLock);
    auto previous = std::move(g_presenter);
    g_presenter = std::move(presenter);
    return previous;
}

std::vector<int> ButtonsOf(UINT style) {
    switch (style & MB_TYPEMASK) {
    case MB_OKCANCEL:
        return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE:
        return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL:
        return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO:
        return {IDYES, IDNO};
    case MB_RETRYCANCEL:
        return {IDRETRY, IDCANCEL};
    case MB_CANCELTRYCONTINUE:
        return {IDCANCEL, IDTRYAGAIN, IDCONTINUE};
    // An unlisted type gets a single OK, so the list is never empty and DefaultAnswerOf can fall
    // back on its front.
    default:
        return {IDOK};
    }
}

int DefaultAnswerOf(UINT style) {
    const std::vector<int> buttons = ButtonsOf(style);
    size_t index = 0;
    if ((style & MB_DEFMASK) == MB_DEFBUTTON2) {
        index = 1;
    } else if ((style & MB_DEFMASK) == MB_DEFBUTTON3) {
        index = 2;
    }
    // MB_YESNO with MB_DEFBUTTON2 gives IDNO; MB_OKCANCEL with MB_DEFBUTTON3 asks for index 2 of
    // two buttons and gives IDOK.
    return index < buttons.size() ? buttons[index] : buttons.front();
}

const wchar_t* AnswerName(int answer) {
    switch (answer) {
    case IDOK:
        return L"OK";
    case IDCANCEL:
        return L"Cancel";
    case IDABORT:
        return L"Abort";
    case IDRETRY:
        return L"Retry";
    case IDIGNORE:
        return L"Ignore";
    case IDYES:
        return L"Yes";
    case IDNO:
        return L"No";
    case IDTRYAGAIN:
        return L"Try Again";
    case IDCONTINUE:
        return L"Continue";
    default:
        return L"?";
    }
}

TerminalMessageBoxPresenter::TerminalMessageBoxPresenter(LogFunction log) : log_(std::move(log)) {}

int TerminalMessageBoxPresenter::Show(const MessageBoxRequest& request) {
    // Static, so all terminal presenters share it. It is held through the input and the log call,
    // so a log function that shows a box here would deadlock.
    static std::mutex terminalLock;
    std::lock_guard lock(terminalLock);

    const std::vector<int> buttons = ButtonsOf(request.style);
    const int fallback = DefaultAnswerOf(request.style);
    std::wstring choices;
    for (size_t i = 0; i < buttons.size(); ++i) {
        // MB_YESNO with the second button as default reads "1) Yes  2) No*".
        choices += (i ? L"  " : L"") + std::to_wstring(i + 1) + L") " + AnswerName(buttons[i]);
        if (buttons[i] == fallback) {
            choices += L"*";
        }
    }
    // A box without a caption carries the title the system gives such boxes, so no line reads "[]".
    const std::wstring caption = request.caption.empty() ? std::wstring(kUntitledBoxCaption) : request.caption;
    std::fprintf(stderr, "\n[%s]\n%s\n%s\n", platform::WideToSystem(caption).c_str(),
                 platform::WideToSystem(request.text).c_str(), platform::WideToSystem(choices).c_str());

    // Stands unless the input names a button: an empty line, the end of input or an unknown key
    // leaves it as it is.
    int answer = fallback;
    bool asked = false;
    if (isatty(STDIN_FILENO)) {
        asked = true;
        std::fputs("> ", stderr);
        std::fflush(stderr);
        std::string line;
        if (std::getline(std::cin, line) && !line.empty()) {
            const unsigned char first = static_cast<unsigned char>(line.front());
            // Only the first character counts, so "12" picks button 1. A digit beyond the last
            // button falls through to the letters and matches none.
            if (first >= '1' && first <= '9' && static_cast<size_t>(first - '1') < buttons.size()) {
                answer = buttons[first - '1'];
            } else {
                for (int button : buttons) {
                    if (std::towlower(AnswerName(button)[0]) == std::towlower(first)) {
                        answer = button;
                        break;
                    }
                }
            }
        }
    } else {
        std::fprintf(stderr, "(no terminal: %s)\n", platform::WideToSystem(AnswerName(answer)).c_str());
    }
    if (log_) {
        log_(L"message box [" + caption + L"] " + request.text + L" -> " + AnswerName(answer) +
             (asked ? L"" : L" (default, no terminal)"));
    }
    return answer;
}

} // namespace platform

int MessageBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT style) {
    // The temporary pointer keeps the presenter alive until Show returns, even if another thread
    // replaces it meanwhile.
    return platform::CurrentPresenter()->Show({owner, text, caption, style});
}
