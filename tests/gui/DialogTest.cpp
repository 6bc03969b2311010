/*
 * Runs modal dialogs headlessly and checks how they end, what their loops dispatch and how data
 * moves in and out of them. The fixture registers three templates before each test, and a test
 * scripts its dialog with an init callback and message handlers before calling DoModal. Because
 * DoModal blocks, whatever must happen while it runs is started from the init callback: a posted
 * message, a timer, a worker thread or a quit. Results come back through EndDialog codes and
 * through locals the handlers capture, which are checked once DoModal has returned.
 */
#include "platform/gui/controls/Button.h"
#include "platform/gui/controls/Edit.h"
#include "platform/gui/present/HeadlessDriver.h"
#include "platform/gui/window/Dialog.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

constexpr UINT kOuterTemplate = 9001;
constexpr UINT kInnerTemplate = 9002;
constexpr UINT kFormTemplate = 9003;
// Private messages for the handlers below. The numbers must differ within one dialog, but separate
// tests may reuse one for another purpose.
constexpr UINT WM_OPEN_INNER = WM_USER + 1;
constexpr UINT WM_FROM_WORKER = WM_USER + 2;
constexpr UINT WM_END_SOON = WM_USER + 3;

void RegisterTemplates() {
    DialogTemplate outer;
    outer.caption = L"外层";
    outer.size = {300, 200};
    RegisterDialogTemplate(kOuterTemplate, outer);
    DialogTemplate inner;
    inner.caption = L"内层";
    inner.size = {200, 100};
    RegisterDialogTemplate(kInnerTemplate, inner);
    DialogTemplate form;
    form.size = {240, 120};
    form.items = {
        {L"Edit", 100, MakeRect(10, 10, 150, 22), WS_CHILD | WS_VISIBLE | WS_TABSTOP, L"初始"},
        {L"Button", 101, MakeRect(10, 40, 120, 20), WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, L"记住"},
        {L"Button", IDOK, MakeRect(10, 80, 60, 24), WS_CHILD | WS_VISIBLE, L"确定"},
    };
    RegisterDialogTemplate(kFormTemplate, form);
}

// A dialog whose behaviour the test sets with small callbacks.
class ScriptedDialog : public CDialog {
public:
    ScriptedDialog(UINT id, CWnd* parent) : CDialog(id, parent) {}
    // Destroys the window while this class's members, which its handlers may use, still exist.
    ~ScriptedDialog() override { DestroyWindow(); }
    // Runs after the base class's initialisation, so controls bound by data exchange can already
    // be read here.
    std::function<void(ScriptedDialog&)> onInit;
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        if (onInit)
            onInit(*this);
        return TRUE;
    }
    MessageMap& Map() { return m_map; }
};

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override { RegisterTemplates(); }
    // Being a fixture member, it is built before the test body and outlives the dialogs declared
    // there.
    gui::HeadlessDriver driver;
};

} // namespace

TEST_F(DialogTest, ModalInsideModalEndsInnerFirstAndRestoresTheOwner) {
    std::vector<std::string> events;
    ScriptedDialog outer(kOuterTemplate, nullptr);
    // Posted instead of opened here, so the inner dialog starts from the outer loop, after
    // initialisation has finished.
    outer.onInit = [&](ScriptedDialog& self) { self.PostMessage(WM_OPEN_INNER); };
    outer.Map().On(WM_OPEN_INNER, [&](WPARAM, LPARAM) {
        ScriptedDialog inner(kInnerTemplate, &outer);
        inner.onInit = [&](ScriptedDialog& self) {
            events.push_back(outer.IsWindowEnabled() ? "outer enabled" : "outer disabled");
            // Ending the inner dialog from a timer: the nested loop keeps serving timers and posts.
            self.SetTimer(1, 50);
            // Moves the driver's clock by the timer's full 50 ms, so the timer falls due without a
            // real wait.
            driver.Clock().Advance(50);
        };
        inner.Map().On(WM_TIMER, [&](WPARAM, LPARAM) {
            inner.KillTimer(1);
            inner.EndDialog(7);
            return 0;
        });
        outer.PostMessage(WM_END_SOON); // waits in the queue while the inner loop runs
        const INT_PTR result = inner.DoModal();
        events.push_back("inner returned " + std::to_string(result));
        events.push_back(outer.IsWindowEnabled() ? "outer enabled" : "outer disabled");
        return 0;
    });
    outer.Map().On(WM_END_SOON, [&](WPARAM, LPARAM) {
        events.push_back("outer asked to end");
        // Runs while the inner DoModal is still on the stack, so the 5 can be returned only after
        // the inner dialog has ended with 7.
        outer.EndDialog(5);
        return 0;
    });
    const INT_PTR result = outer.DoModal();
    EXPECT_EQ(result, 5);
    // The outer dialog's own message was served by the inner loop, but its end waited for the inner dialog.
    EXPECT_EQ(events, (std::vector<std::string>{"outer disabled", "outer asked to end", "inner returned 7",
                                                "outer enabled"}));
    EXPECT_FALSE(IsWindow(outer.m_hWnd));
}

// The worker's post is its last use of the dialog and the only thing that ends it, so the dialog
// outlives those calls. The 42 travels as wParam into EndDialog and out of DoModal.
TEST_F(DialogTest, WorkerThreadReachesDialogDuringDoModal) {
    ScriptedDialog dialog(kFormTemplate, nullptr);
    std::thread worker;
    DWORD handledOn = 0;
    std::wstring seenText;
    HANDLE seenProp = nullptr;
    dialog.onInit = [&](ScriptedDialog& self) {
        self.SetProp(L"launcher", reinterpret_cast<HANDLE>(7));
        worker = std::thread([&self, &seenProp] {
            // Window calls from another thread run on the dialog's thread; then a posted message arrives.
            seenProp = GetPropW(self.m_hWnd, L"launcher");
            self.GetDlgItem(100)->SetWindowText(L"来自工作线程");
            self.PostMessage(WM_FROM_WORKER, 42);
        });
    };
    dialog.Map().On(WM_FROM_WORKER, [&](WPARAM wParam, LPARAM) {
        handledOn = GetCurrentThreadId();
        seenText = dialog.GetDlgItem(100)->GetWindowText();
        dialog.EndDialog(static_cast<int>(wParam));
        return 0;
    });
    const INT_PTR result = dialog.DoModal();
    // Joining comes before seenProp is read, since the worker writes it.
    worker.join();
    EXPECT_EQ(result, 42);
    EXPECT_EQ(handledOn, GetCurrentThreadId());
    EXPECT_EQ(seenText, L"来自工作线程");
    EXPECT_EQ(seenProp, reinterpret_cast<HANDLE>(7));
}

// The members load into the controls at the start, so the edit shows 张三 instead of the template's
// 初始. Enter ends the dialog with IDOK and stores the edited values back.
TEST_F(DialogTest, DataExchangeTypingAndEnterKey) {
    struct Form : ScriptedDialog {
        Form() : ScriptedDialog(kFormTemplate, nullptr) {}
        std::wstring name = L"张三";
        int remember = 1;
        CEdit edit;
        void DoDataExchange(CDataExchange* dx) override {
            DDX_Control(dx, 100, edit);
            DDX_Text(dx, 100, name);
            DDX_Check(dx, 101, remember);
        }
    } form;
    std::vector<std::wstring> texts;
    form.onInit = [&](ScriptedDialog& self) {
        texts.push_back(form.edit.GetWindowText());
        // The player clears the name, types a new one, unticks the box and presses Enter.
        self.PostMessage(WM_END_SOON);
    };
    form.Map().On(WM_END_SOON, [&](WPARAM, LPARAM) {
        form.edit.SetFocus();
        // Selects the whole text so that typing replaces it; 李四x then loses its x to the
        // backspace, leaving 李四.
        form.edit.SetSel(0, -1);
        driver.Type(L"李四x");
        driver.PressKey(VK_BACK);
        driver.ClickControl(form, 101);
        form.edit.SetFocus();
        driver.PressKey(VK_RETURN);
        return 0;
    });
    EXPECT_EQ(form.DoModal(), IDOK);
    EXPECT_EQ(texts, std::vector<std::wstring>{L"张三"});
    EXPECT_EQ(form.name, L"李四");
    EXPECT_EQ(form.remember, 0);
}

// An unregistered template id makes DoModal return -1. A WM_CREATE handler answering -1 makes
// CreateEx fail, leaving a null handle and no top-level window behind.
TEST_F(DialogTest, MissingTemplateAndFailingCreate) {
    ScriptedDialog missing(4242, nullptr);
    EXPECT_EQ(missing.DoModal(), -1);

    struct Refusing : CWnd {
        Refusing() { m_map.On(WM_CREATE, [](WPARAM, LPARAM) { return LRESULT{-1}; }); }
    } refusing;
    EXPECT_FALSE(refusing.CreateEx(0, L"test", L"", WS_POPUP, MakeRect(0, 0, 10, 10), nullptr, 0));
    EXPECT_EQ(refusing.m_hWnd, nullptr);
    EXPECT_TRUE(gui::TopLevelWindows().empty());
}

// The quit ends the dialog with -1, not with the quit code; the 3 stays pending for the next
// message loop, which returns it.
TEST_F(DialogTest, QuitDuringDoModalEndsTheLoopAndReachesTheOuterLoop) {
    ScriptedDialog dialog(kInnerTemplate, nullptr);
    dialog.onInit = [](ScriptedDialog&) { PostQuitMessage(3); };
    EXPECT_EQ(dialog.DoModal(), -1);
    EXPECT_FALSE(IsWindow(dialog.m_hWnd));
    EXPECT_EQ(gui::RunMessageLoop(), 3);
}
