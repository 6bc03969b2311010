#pragma once
// The message-box service: MessageBox(owner, text, caption, style) callable from any thread, returning the
// button the player chose. Who shows the box is a replaceable presenter: tests install one that records each
// box and answers from a script, the command-line run uses the terminal presenter, and once windows exist a
// window presenter shows a real box. Callers never know which one answered.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/msg/Win32Types.h"

// Buttons (low four bits of the style).
constexpr UINT MB_OK = 0x0;
constexpr UINT MB_OKCANCEL = 0x1;
constexpr UINT MB_ABORTRETRYIGNORE = 0x2;
constexpr UINT MB_YESNOCANCEL = 0x3;
constexpr UINT MB_YESNO = 0x4;
constexpr UINT MB_RETRYCANCEL = 0x5;
constexpr UINT MB_CANCELTRYCONTINUE = 0x6;
constexpr UINT MB_TYPEMASK = 0xF;
// Icons.
constexpr UINT MB_ICONERROR = 0x10;
constexpr UINT MB_ICONHAND = MB_ICONERROR;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONWARNING = 0x30;
constexpr UINT MB_ICONEXCLAMATION = MB_ICONWARNING;
constexpr UINT MB_ICONINFORMATION = 0x40;
constexpr UINT MB_ICONASTERISK = MB_ICONINFORMATION;
constexpr UINT MB_ICONMASK = 0xF0;
// Default button (the first unless one of these is set).
constexpr UINT MB_DEFBUTTON1 = 0x000;
constexpr UINT MB_DEFBUTTON2 = 0x100;
constexpr UINT MB_DEFBUTTON3 = 0x200;
constexpr UINT MB_DEFMASK = 0xF00;
// Modality and placement; presenters may ignore them.
constexpr UINT MB_SYSTEMMODAL = 0x1000;
constexpr UINT MB_TOPMOST = 0x40000;

// Answers.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
constexpr int IDTRYAGAIN = 10;
constexpr int IDCONTINUE = 11;

namespace platform {

struct MessageBoxRequest {
    HWND owner = nullptr;
    std::wstring text;
    std::wstring caption;
    UINT style = MB_OK;
};

// Shows one box and returns the chosen answer (one of the ID* values of the box's buttons). Called on the
// thread that asked for the box; a presenter that must show it on another thread waits for the answer there.
class MessageBoxPresenter {
public:
    virtual ~MessageBoxPresenter() = default;
    virtual int Show(const MessageBoxRequest& request) = 0;
};

// Installs the presenter every later box goes to and returns the one installed before. An empty pointer
// restores the default, which is the terminal presenter.
std::shared_ptr<MessageBoxPresenter> SetMessageBoxPresenter(std::shared_ptr<MessageBoxPresenter> presenter);

// The buttons of a style in the order they are shown, and the answer the box gives when the player just
// confirms it (its default button, MB_DEFBUTTON2/3 choosing the second or third).
std::vector<int> ButtonsOf(UINT style);
int DefaultAnswerOf(UINT style);
// The text of an answer as a box labels its button ("OK", "Cancel", "Yes" ...).
const wchar_t* AnswerName(int answer);

// The title a box without a caption shows ("Error" on the system the launcher was written for).
inline constexpr const wchar_t* kUntitledBoxCaption = L"错误";

// The command-line presenter: prints the caption (kUntitledBoxCaption when it has none), the text and the buttons on standard error. When standard
// input is a terminal it reads the player's choice (a button number or its first letter; an empty line takes
// the default); otherwise it takes the default answer. Either way the box and its answer go to `log`, when set.
// Boxes of several threads are printed one after another, never interleaved.
class TerminalMessageBoxPresenter : public MessageBoxPresenter {
public:
    using LogFunction = std::function<void(const std::wstring&)>;
    explicit TerminalMessageBoxPresenter(LogFunction log = {});
    int Show(const MessageBoxRequest& request) override;

private:
    LogFunction log_;
};

} // namespace platform

// The service itself: hands the box to the installed presenter. Safe from any thread; the service holds no
// lock while the box is shown, so a box may pump messages (a modal window) without blocking other callers.
int MessageBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT style);
