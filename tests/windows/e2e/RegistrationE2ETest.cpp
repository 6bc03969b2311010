// The launcher's register-window mode on an X server of the test's own (Xvfb), driven only through X input
// against a loopback registration server: the window looks as the same windows render headless, the player types
// the form through XTest and registers; the server's reply (or its silence) ends in the worker's box and the
// waiting notice goes away; under a window manager a box shows over the window. Clicks on see-through pixels reach
// what lies below.
#include "LauncherE2E.h"

#include "core/settings/TextTable.h"
#include "core/text/TextConv.h"
#include "register/RegisterText.h"
#include "support/RegistrationServer.h"
#include "support/WaitUntil.h"
#include "support/x11/CursorPicture.h"
#include "support/x11/TestClipboardOwner.h"
#include "support/x11/TestInputMethod.h"
#include "support/x11/TestWindowManager.h"
#include "support/x11/XInput.h"
#include "windows/RegisterBgWnd.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <functional>
#include <map>
#include <thread>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testsupport::Crop;
using testsupport::DifferingShare;
using testsupport::RegistrationServer;
using testsupport::WriteFile;

constexpr SIZE kScreen{1280, 1024};
constexpr uint32_t kCaptchaSeed = 4711;
// The registration background's soft shadow over the desktop, left out of comparisons.
constexpr int kWindowEdge = 12;
constexpr const char* kPage = "http://127.0.0.1/register.html?gid=12&subpackageid=3";
// A page of a site that names no group: the registration refuses with a box.
constexpr const char* kPageWithoutGroup = "http://127.0.0.1/register.html?subpackageid=3";

// Where the registration window and its controls are on the screen, and what it looks like, from the same window
// rendered headless in this process on a screen of the same size.
struct Expected {
    RECT window{};
    RECT form{}; // the form over the background window, which owns the form's boxes
    std::unique_ptr<gui::Bitmap> picture;
    std::map<UINT, POINT> controls; // centres on the screen, by control id
};

// `then`, when given, goes on with the rendered window before it closes.
Expected RenderWindow(const std::string& needIdNo,
                      const std::function<void(CRegisterBgWnd&, gui::HeadlessDriver&)>& then = {}) {
    testsupport::DefaultSkin skin;
    RegisterRegistrationTemplates();
    Expected expected;
    {
        gui::HeadlessDriver driver(kScreen);
        CRegisterBgWnd window;
        window.m_strParam = kPage;
        window.m_strNeedIdNo = needIdNo;
        window.m_RegisterDlg.m_Captcha = CaptchaGenerator(kCaptchaSeed);
        window.m_RegisterDlg.startRequest = [](std::unique_ptr<RegisterJob>) { return true; };
        window.Create(CRegisterBgWnd::kTemplateId);
        window.ShowWindow(SW_SHOW);
        driver.PumpUntilIdle();
        window.GetWindowRect(&expected.window);
        window.m_RegisterDlg.GetWindowRect(&expected.form);
        for (CWnd* control : window.m_RegisterDlg.GetChildren())
            expected.controls[static_cast<UINT>(control->GetDlgCtrlID())] = gui::HeadlessDriver::CentreOf(*control);
        expected.picture = Crop(*driver.Screenshot(), expected.window);
        if (then)
            then(window, driver);
    }
    return expected;
}

// The form's question list dropped down by a click on its drop button, rendered headless: where the button and
// the list are, the height of its rows and what it looks like.
struct ExpectedQuestions {
    POINT button{};
    testsupport::ShownDropList list;
    std::unique_ptr<gui::Bitmap> picture;
};

ExpectedQuestions RenderQuestionList(const std::string& needIdNo) {
    ExpectedQuestions expected;
    RenderWindow(needIdNo, [&](CRegisterBgWnd& window, gui::HeadlessDriver& driver) {
        RECT combo;
        window.m_RegisterDlg.m_ComboQuest.GetWindowRect(&combo);
        expected.button = {combo.right - combo.Height() / 2, combo.top + combo.Height() / 2};
        driver.Click(expected.button);
        expected.list = testsupport::FindShownDropList();
        expected.picture = Crop(*driver.Screenshot(), expected.list.place);
    });
    return expected;
}

// The skinned box of the worker's replies with text-table entry `text`: they carry the application's title as
// their first line.
testsupport::RenderedBox RenderBox(int text) {
    const testsupport::DefaultSkin skin; // with the text table
    return testsupport::RenderMsgBox(std::wstring(kApplicationTitle) + L"\r\n" + GetLangText(text), RECT{}, kScreen);
}

std::string XmlEscaped(const std::string& text) {
    std::string escaped;
    for (const char c : text)
        escaped += c == '&' ? std::string("&amp;") : std::string(1, c);
    return escaped;
}

class RegistrationE2E : public testsupport::LauncherE2E {
protected:
    RegistrationE2E() : LauncherE2E(kScreen) {}
    void SetUp() override {
        LauncherE2E::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        fs::create_directories(client / "Resource3D" / "Setting");
        AttachLauncher(
            client / "Vudazezore.exe", [](CUpdateSetting& settings) { settings.m_strGroupID = "e2e"; },
            LAUNCHER_SOURCE_DIR "/resources/ypk-config.xml");
    }

    // The register-window mode with the site settings the launcher reads from the client's "ServerList.xml".
    void Launch(const std::string& needIdNo, const std::string& servers, const std::string& page = kPage) {
        WriteFile(client / "Resource3D" / "Setting" / "ServerList.xml",
                  "<root><class name=\"GameServerList\"><group name=\"website\">"
                  "<data name=\"m_WndRegisterUrl\" value=\"" + XmlEscaped(page) + "\"/>"
                  "<data name=\"m_NeedIDNO\" value=\"" + needIdNo + "\"/>"
                  "<data name=\"m_UseWndRegister\" value=\"" + servers + "\"/>"
                  "</group></class></root>");
        std::vector<std::pair<std::string, std::string>> env{{"LAUNCHER_CAPTCHA_SEED", std::to_string(kCaptchaSeed)}};
        env.insert(env.end(), launcherEnv.begin(), launcherEnv.end());
        StartLauncher({"REG"}, env);
    }

    // Starts the register-window mode and waits until the screen shows the window as it renders headless (both
    // pictures saved under `name`).
    void Open(const std::string& needIdNo, const std::string& servers, const std::string& name) {
        expected = RenderWindow(needIdNo);
        ASSERT_NO_FATAL_FAILURE(Launch(needIdNo, servers));
        ASSERT_TRUE(WaitForPicture(expected.window, *expected.picture, name, 0.02));
    }

    // Waits until the screen's `area` looks like `picture` (its soft shadow left out).
    bool WaitForPicture(const RECT& area, const gui::Bitmap& picture, const std::string& name, double tolerance,
                        std::chrono::milliseconds wait = std::chrono::seconds(30)) {
        return LauncherE2E::WaitForPicture(picture, {area.left, area.top}, name,
                                           {.tolerance = tolerance, .edge = kWindowEdge, .slack = 0, .limit = wait});
    }
    void Type(const std::string& text) {
        for (const char c : text)
            testsupport::TypeKeys(display, {}, static_cast<unsigned long>(static_cast<unsigned char>(c)));
    }
    // Clicks into a field of the form and types there.
    void Enter(UINT id, const std::string& text) {
        // The launcher takes its input in its own time: each field gets the focus before its keys come.
        testsupport::ClickAt(display, expected.controls.at(id));
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        Type(text);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    void Fill(const std::string& needIdNo) {
        const auto field = [&](UINT id, const std::string& text) { Enter(id, text); };
        field(CRegisterWndDlg::kEditAccount, "player01");
        field(CRegisterWndDlg::kEditPwd, "secret99");
        field(CRegisterWndDlg::kEditPwdCheck, "secret99");
        if (needIdNo == "1") {
            field(CRegisterWndDlg::kEditUserName, "lisi");
            field(CRegisterWndDlg::kEditIdNo, "110101199003070035");
        }
        field(CRegisterWndDlg::kEditPhone, "13800138000");
        field(CRegisterWndDlg::kEditValidateNumber, WideToUtf8(CaptchaGenerator(kCaptchaSeed).MakeCode()));
    }
    // Opens the window on a site that names no group, answers the box that says so with Return and, `after` that,
    // clicks into the real name field and types "nihao" (`first` before, on an input method that is switched on by
    // a key): the word composes as any later one, with its candidates right under the field's caret, and Space
    // picks 你好. The first key after a box is where a context focused late lets a key pass uncomposed.
    void FirstWordAfterTheBox(testsupport::TestInputMethod& inputMethod, std::chrono::milliseconds after,
                              const std::string& name, const std::function<void()>& first = {}) {
        RegistrationServer server("1");
        const testsupport::RenderedBox box = RenderBox(22);
        RECT nameField{};
        expected = RenderWindow("1", [&](CRegisterBgWnd& window, gui::HeadlessDriver&) {
            window.m_RegisterDlg.GetDlgItem(static_cast<int>(CRegisterWndDlg::kEditUserName))
                ->GetWindowRect(&nameField);
        });
        ASSERT_NO_FATAL_FAILURE(Launch("1", server.Address(), kPageWithoutGroup));
        ASSERT_TRUE(WaitForPicture(box.area, *box.picture, name + "_box", 0.03));
        testsupport::TypeKeys(display, {}, XK_Return);
        ASSERT_TRUE(WaitForPicture(expected.window, *expected.picture, name + "_window", 0.02));
        // The player's own pace after the box, not a wait for the launcher.
        std::this_thread::sleep_for(after);
        testsupport::ClickAt(display, expected.controls.at(CRegisterWndDlg::kEditUserName));
        if (first)
            first();
        Type("nihao");
        std::string where;
        const bool atTheCaret = inputMethod.OpensAtTheCaret(display, nameField, 40, where);
        SaveScreen(name + "_candidates.png");
        EXPECT_TRUE(atTheCaret) << where << "\n" << inputMethod.Output();
        testsupport::TypeKeys(display, {}, XK_space);
        EXPECT_TRUE(FieldShows(L"你好", name + "_picked")) << Output();
    }

    // With pinyin on in the real name field (`startComposing` starts a word there), the password field takes
    // "mima" as four plain keys: no window of the input method opens and the field holds four characters; Space is
    // typed as a space. Back in the real name field, the next word composes at once.
    void PasswordTakesPlainKeys(testsupport::TestInputMethod& inputMethod, const std::string& name,
                                const std::function<void()>& startComposing) {
        RECT nameField{};
        RenderWindow("1", [&](CRegisterBgWnd& window, gui::HeadlessDriver&) {
            window.m_RegisterDlg.GetDlgItem(static_cast<int>(CRegisterWndDlg::kEditUserName))
                ->GetWindowRect(&nameField);
        });
        RegistrationServer server("1");
        ASSERT_NO_FATAL_FAILURE(Open("1", server.Address(), name));
        testsupport::ClickAt(display, expected.controls.at(CRegisterWndDlg::kEditUserName));
        ASSERT_TRUE(FieldShows(L"", name + "_focused"));
        startComposing();
        std::string where;
        ASSERT_TRUE(inputMethod.OpensAtTheCaret(display, nameField, 40, where)) << where << "\n"
                                                                                << inputMethod.Output() << Output();
        testsupport::TypeKeys(display, {}, XK_Escape); // the composition is dropped
        ASSERT_TRUE(testsupport::WaitUntil([&] { return !inputMethod.CandidateWindow(display); }));

        testsupport::ClickAt(display, expected.controls.at(CRegisterWndDlg::kEditPwd));
        Type("mima");
        ASSERT_TRUE(FieldShows(CRegisterWndDlg::kEditPwd, L"mima", name + "_password")) << Output();
        SaveScreen(name + "_password.png");
        EXPECT_FALSE(inputMethod.CandidateWindow(display)) << inputMethod.Output();
        testsupport::TypeKeys(display, {}, XK_space);
        EXPECT_TRUE(FieldShows(CRegisterWndDlg::kEditPwd, L"mima ", name + "_password_space")) << Output();
        Type("2Ab9"); // a password the form takes as the field is left (a short one brings a box)

        testsupport::ClickAt(display, expected.controls.at(CRegisterWndDlg::kEditUserName));
        Type("nihao");
        EXPECT_TRUE(inputMethod.OpensAtTheCaret(display, nameField, 40, where)) << where;
        testsupport::TypeKeys(display, {}, XK_space);
        EXPECT_TRUE(FieldShows(L"你好", name + "_name_again")) << Output();
    }

    // Presses the register button and takes the pointer away, so no button shows its hover look in the pictures.
    void ClickRegister() {
        testsupport::ClickAt(display, expected.controls.at(CRegisterWndDlg::kBtnRegist));
        XTestFakeMotionEvent(display, -1, 2, 2, 0);
        XSync(display, False);
    }
    // Clicks the box's OK until the box is gone from the screen, or the launcher ended.
    void AnswerBox(const testsupport::RenderedBox& box) {
        auto lastClick = std::chrono::steady_clock::now() - std::chrono::seconds(1);
        testsupport::WaitUntil(
            [&] {
                if (launcher == 0 || LauncherEnded())
                    return true;
                auto screen = Screen();
                if (screen && DifferingShare(*Crop(*screen, box.area), *box.picture, 4) > 0.2)
                    return true;
                if (std::chrono::steady_clock::now() - lastClick > std::chrono::milliseconds(500)) {
                    testsupport::ClickAt(display, box.ok);
                    lastClick = std::chrono::steady_clock::now();
                }
                return false;
            },
            std::chrono::seconds(10));
    }
    std::vector<RegistrationServer::Request> Registrations(const RegistrationServer& server) const {
        std::vector<RegistrationServer::Request> found;
        for (const auto& request : server.Requests())
            if (request.query.starts_with("mod=register"))
                found.push_back(request);
        return found;
    }

    // The form's field `id` shows what it shows when `text` is typed into it headless, waited for.
    bool FieldShows(UINT id, const std::wstring& text, const std::string& name) {
        RECT field{};
        std::unique_ptr<gui::Bitmap> typed;
        RenderWindow("1", [&](CRegisterBgWnd& window, gui::HeadlessDriver& driver) {
            CWnd& edit = *window.m_RegisterDlg.GetDlgItem(static_cast<int>(id));
            edit.GetWindowRect(&field);
            driver.Click(gui::HeadlessDriver::CentreOf(edit));
            driver.Type(text);
            typed = Crop(*driver.Screenshot(), field);
        });
        return LauncherE2E::WaitForPicture(*typed, {field.left, field.top}, name, {.slack = 0});
    }
    bool FieldShows(const std::wstring& text, const std::string& name) {
        return FieldShows(CRegisterWndDlg::kEditUserName, text, name);
    }

    Expected expected;
    // More of the launcher's environment (an input method's).
    std::vector<std::pair<std::string, std::string>> launcherEnv;
};

// The form typed through fcitx5 with its pinyin engine, the input method most players type Chinese with.
class RegistrationInputMethodE2E : public RegistrationE2E {
protected:
    void SetUp() override {
        RegistrationE2E::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        if (!testsupport::TestInputMethod::Installed())
            GTEST_SKIP() << "fcitx5 with pinyin is not installed (scripts/setup installs it)";
        inputMethod = std::make_unique<testsupport::TestInputMethod>(xvfb->Display(), dir / "fcitx5");
        ASSERT_TRUE(inputMethod->Running()) << inputMethod->Output();
        launcherEnv = inputMethod->ProgramEnvironment();
    }

    std::unique_ptr<testsupport::TestInputMethod> inputMethod;
};

// The form typed through ibus (its XIM server, as most desktops start it) with its libpinyin engine, with the
// launcher's desktop reports on.
class RegistrationIbusE2E : public RegistrationE2E {
protected:
    void SetUp() override {
        RegistrationE2E::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        if (!testsupport::TestInputMethod::Installed(testsupport::TestInputMethod::Server::Ibus))
            GTEST_SKIP() << "ibus with libpinyin is not installed (scripts/setup installs it)";
        inputMethod = std::make_unique<testsupport::TestInputMethod>(xvfb->Display(), dir / "ibus",
                                                                      testsupport::TestInputMethod::Server::Ibus);
        ASSERT_TRUE(inputMethod->Running()) << inputMethod->Output();
        launcherEnv = inputMethod->ProgramEnvironment();
        launcherEnv.emplace_back("LAUNCHER_DEBUG", "1");
    }
    std::unique_ptr<testsupport::TestInputMethod> inputMethod;
};

TEST_F(RegistrationE2E, ARegistrationThatSucceedsClosesTheWindow) {
    RegistrationServer server("1");
    const testsupport::RenderedBox box = RenderBox(23);
    ASSERT_NO_FATAL_FAILURE(Open("1", server.Address(), "e2e_register_window_with_id"));
    // The open notice arrived.
    EXPECT_TRUE(testsupport::WaitUntil([&] { return server.requestCount() >= 1; }, std::chrono::seconds(10)));

    Fill("1");
    ClickRegister();
    const bool sent = testsupport::WaitUntil([&] { return !Registrations(server).empty(); }, std::chrono::seconds(10));
    if (!sent)
        SaveScreen("e2e_register_not_sent.png");
    ASSERT_TRUE(sent) << Output();
    const auto request = Registrations(server).front();
    EXPECT_EQ(request.params.at("UserName"), "player01");
    EXPECT_EQ(request.params.at("Password"), "secret99");
    EXPECT_EQ(request.params.at("truename"), "lisi");
    EXPECT_EQ(request.params.at("idcardnumber"), "110101199003070035");
    EXPECT_EQ(request.params.at("SafeMobile"), "13800138000");
    EXPECT_EQ(request.params.at("gid"), "12");
    EXPECT_EQ(request.params.at("subpackageid"), "3");

    ASSERT_TRUE(WaitForPicture(box.area, *box.picture, "e2e_register_success_box", 0.03));
    AnswerBox(box);
    EXPECT_TRUE(testsupport::WaitUntil([&] { return launcher == 0 || LauncherEnded(); }, std::chrono::seconds(10)))
        << "the window did not close";
}

// A rule's box takes the focus from the field it refuses: that is no leave of the field, so no second box comes
// over the first; one OK answers it, the player corrects the field and the registration goes out.
TEST_F(RegistrationE2E, ARefusedFieldShowsOneBoxAndCanBeCorrected) {
    RegistrationServer server("1");
    ASSERT_NO_FATAL_FAILURE(Open("0", server.Address(), "e2e_register_window_refused_field"));
    const testsupport::RenderedBox differs = [&] {
        const testsupport::DefaultSkin skin;
        return testsupport::RenderMsgBox(std::wstring(GetLangText(53)) + L"\r\n" + GetLangText(57), expected.form,
                                         kScreen);
    }();

    Enter(CRegisterWndDlg::kEditAccount, "player01");
    Enter(CRegisterWndDlg::kEditPwd, "secret99");
    Enter(CRegisterWndDlg::kEditPwdCheck, "secret9");
    ClickRegister();
    ASSERT_TRUE(WaitForPicture(differs.area, *differs.picture, "e2e_register_confirmation_box", 0.03));
    testsupport::ClickAt(display, differs.ok);
    const bool gone = testsupport::WaitUntil(
        [&] {
            auto screen = Screen();
            return screen && DifferingShare(*Crop(*screen, differs.area), *differs.picture, 4) > 0.2;
        },
        std::chrono::seconds(5));
    if (!gone)
        SaveScreen("e2e_register_second_box.png");
    ASSERT_TRUE(gone) << "a second box came over the first";

    // The box put the focus back into the confirmation: the player completes it and registers.
    Type("9");
    Enter(CRegisterWndDlg::kEditPhone, "13800138000");
    Enter(CRegisterWndDlg::kEditValidateNumber, WideToUtf8(CaptchaGenerator(kCaptchaSeed).MakeCode()));
    ClickRegister();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !Registrations(server).empty(); }, std::chrono::seconds(10)))
        << Output();
    EXPECT_EQ(Registrations(server).front().params.at("Password"), "secret99");
}

// The player fills the form by Tab alone after a first click, and goes back with Shift+Tab to a field, whose text
// is then selected and replaced by what is typed: every value reaches the server in its own field.
TEST_F(RegistrationE2E, TabAndShiftTabFillTheFormInOrder) {
    RegistrationServer server("1");
    ASSERT_NO_FATAL_FAILURE(Open("1", server.Address(), "e2e_register_tab"));
    const auto tab = [&](bool back = false) {
        testsupport::TypeKeys(display, back ? std::initializer_list<unsigned long>{XK_Shift_L}
                                            : std::initializer_list<unsigned long>{},
                              XK_Tab);
    };
    // The account field's tip shows while the pointer rests on it, over the form, and a click puts it away.
    const POINT account = expected.controls.at(CRegisterWndDlg::kEditAccount);
    testsupport::MovePointerTo(display, {account.x - 2, account.y});
    testsupport::MovePointerTo(display, account);
    const auto tipShown = [&] {
        const auto windows = testsupport::ShownTopLevelWindows(display);
        return !windows.empty() && windows.back().left <= account.x && windows.back().top == account.y + 20;
    };
    ASSERT_TRUE(testsupport::WaitUntil(tipShown, std::chrono::seconds(10))) << "no tip over the account field";
    if (auto screen = Screen())
        Save(*Crop(*screen, MakeRect(account.x - 100, account.y - 30, 700, 80)), "e2e_register_account_tip.png");
    // Each character on its key, Shift where it needs it ('@').
    const auto type = [&](const std::string& text) { testsupport::TypeText(display, Utf8ToWide(text)); };
    Enter(CRegisterWndDlg::kEditAccount, "player01");
    EXPECT_TRUE(testsupport::WaitUntil([&] { return !tipShown(); })) << "the click left the tip";
    for (const char* value : {"secret99", "secret99", "lisi", "110101199003070035"}) {
        tab();
        type(value);
    }
    tab(); // the question keeps its prompt
    for (const char* value : {"redfox", "p01@example.com", "13900139000"}) {
        tab();
        type(value);
    }
    tab();
    type(WideToUtf8(CaptchaGenerator(kCaptchaSeed).MakeCode()));
    tab(true);
    type("13800138000");
    ClickRegister();

    const bool sent = testsupport::WaitUntil([&] { return !Registrations(server).empty(); }, std::chrono::seconds(20));
    if (!sent)
        SaveScreen("e2e_register_tab_not_sent.png");
    ASSERT_TRUE(sent) << Output() << Log();
    const auto request = Registrations(server).front();
    const std::map<std::string, std::string> fields = {
        {"UserName", "player01"}, {"Password", "secret99"}, {"Password2", "secret99"}, {"truename", "lisi"},
        {"idcardnumber", "110101199003070035"}, {"Question", ""}, {"Answer", "redfox"},
        {"SafeEmail", "p01@example.com"}, {"SafeMobile", "13800138000"}};
    for (const auto& [name, value] : fields)
        EXPECT_EQ(request.params.at(name), value) << name;
}

// The player fills the form with the editing keys, types Chinese (on keys the test maps), pastes from another
// program's clipboard and types a question of their own: the request carries every character in GB18030.
TEST_F(RegistrationE2E, TypedAndPastedTextReachesTheServerInGb18030) {
    RegistrationServer server("1");
    testsupport::TestClipboardOwner otherProgram(xvfb->Display(), "四\r\n");
    ASSERT_TRUE(otherProgram.Owns());
    ASSERT_NO_FATAL_FAILURE(Open("1", server.Address(), "e2e_register_typing"));
    const auto click = [&](UINT id) { testsupport::ClickAt(display, expected.controls.at(id)); };
    const auto text = [&](const std::wstring& typed) { testsupport::TypeText(display, typed); };
    const auto key = [&](unsigned long sym, std::initializer_list<unsigned long> held = {}) {
        testsupport::TypeKeys(display, held, sym);
    };

    click(CRegisterWndDlg::kEditAccount);
    text(L"plyer01");
    key(XK_Home);
    key(XK_Right);
    key(XK_Right);
    text(L"a"); // player01
    click(CRegisterWndDlg::kEditPwd);
    text(L"secret99x");
    key(XK_BackSpace);
    click(CRegisterWndDlg::kEditPwdCheck);
    text(L"xsecret99");
    key(XK_Home);
    key(XK_Delete);
    click(CRegisterWndDlg::kEditUserName);
    text(L"李");
    key(XK_v, {XK_Control_L}); // 李四: the line break is left out
    click(CRegisterWndDlg::kEditIdNo);
    text(L"110101199003079999");
    for (int i = 0; i < 4; ++i)
        key(XK_Left, {XK_Shift_L});
    text(L"0035");
    click(CRegisterWndDlg::kComboQuest); // its edit part
    key(XK_a, {XK_Control_L});
    text(L"我的问题?");
    click(CRegisterWndDlg::kEditAnswer);
    text(L"红狐");
    key(XK_Home, {XK_Shift_L});
    key(XK_c, {XK_Control_L});
    key(XK_End);
    key(XK_Insert, {XK_Shift_L}); // 红狐红狐
    click(CRegisterWndDlg::kEditPhone);
    text(L"13800138000");
    click(CRegisterWndDlg::kEditValidateNumber);
    text(CaptchaGenerator(kCaptchaSeed).MakeCode());
    ClickRegister();

    const bool sent = testsupport::WaitUntil([&] { return !Registrations(server).empty(); }, std::chrono::seconds(20));
    if (!sent)
        SaveScreen("e2e_register_typing_not_sent.png");
    ASSERT_TRUE(sent) << Output() << Log();
    const auto request = Registrations(server).front();
    const auto gb18030 = [](const std::wstring& text) { return WideToGb18030(text); };
    EXPECT_EQ(request.params.at("UserName"), "player01");
    EXPECT_EQ(request.params.at("Password"), "secret99");
    EXPECT_EQ(request.params.at("Password2"), "secret99");
    EXPECT_EQ(request.params.at("truename"), gb18030(L"李四"));
    EXPECT_EQ(request.params.at("idcardnumber"), "110101199003070035");
    EXPECT_EQ(request.params.at("Question"), gb18030(L"我的问题?"));
    EXPECT_EQ(request.params.at("Answer"), gb18030(L"红狐红狐"));
    EXPECT_EQ(request.params.at("SafeMobile"), "13800138000");
    EXPECT_EQ(otherProgram.Requests(), 1);
}

// The security question is chosen from the dropped-down list, by mouse and then by keys (Enter and Escape reach the
// open list, though the form takes them otherwise), and the chosen question goes to the server in GB18030.
TEST_F(RegistrationE2E, TheQuestionChosenFromTheListIsSent) {
    RegistrationServer server("9024");
    const testsupport::RenderedBox box = RenderBox(35);
    const ExpectedQuestions questions = RenderQuestionList("0");
    ASSERT_GT(questions.list.rowHeight, 0) << "the headless list did not open";
    ASSERT_NO_FATAL_FAILURE(Open("0", server.Address(), "e2e_register_before_question"));
    Fill("0");

    testsupport::ClickAt(display, questions.button);
    ASSERT_TRUE(WaitForPicture(questions.list.place, *questions.picture, "e2e_register_question_list", 0.02));
    // Each step waits until the list has opened or closed on the screen: a click typed right behind keys could
    // reach the list before they do.
    const auto listShown = [&](bool shown) {
        return testsupport::WaitUntil([&] {
            const auto windows = testsupport::ShownTopLevelWindows(display);
            return (std::find(windows.begin(), windows.end(), questions.list.place) != windows.end()) == shown;
        });
    };
    testsupport::ClickAt(display, questions.list.Row(3));
    EXPECT_TRUE(listShown(false));
    // Open again by key: Down twice and Enter choose question 5; Escape closes a list opened by F4 without changing
    // the choice.
    const std::vector<std::pair<std::vector<unsigned long>, bool>> steps = {
        {{XK_F4}, true}, {{XK_Down, XK_Down, XK_Return}, false}, {{XK_F4}, true}, {{XK_Up, XK_Escape}, false}};
    for (const auto& [keys, shown] : steps) {
        for (const unsigned long key : keys)
            testsupport::TypeKeys(display, {}, key);
        EXPECT_TRUE(listShown(shown));
    }
    ClickRegister();
    ASSERT_TRUE(WaitForPicture(box.area, *box.picture, "e2e_register_question_refused_box", 0.03));
    const auto sent = Registrations(server);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(Gb18030ToUtf8(sent[0].params.at("Question")), "您父亲的姓名是?");
    AnswerBox(box);
}

TEST_F(RegistrationE2E, ARefusedRegistrationShowsTheReplyAndKeepsTheWindow) {
    RegistrationServer server("9024");
    const testsupport::RenderedBox box = RenderBox(35);
    ASSERT_NO_FATAL_FAILURE(Open("0", server.Address(), "e2e_register_window"));

    Fill("0");
    ClickRegister();
    ASSERT_TRUE(WaitForPicture(box.area, *box.picture, "e2e_register_refused_box", 0.03));
    AnswerBox(box);
    EXPECT_FALSE(LauncherEnded()) << "the launcher ended";
    EXPECT_EQ(Registrations(server).size(), 1u);
}

TEST_F(RegistrationE2E, AServerThatNeverAnswersEndsInItsMessageAndTheNoticeGoes) {
    RegistrationServer server("1", RegistrationServer::Fault::NeverReads);
    const testsupport::RenderedBox box = RenderBox(52);
    ASSERT_NO_FATAL_FAILURE(Open("0", server.Address(), "e2e_register_window_silent"));
    Fill("0");
    // Looked at after the box: the filled form without the notice.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    auto before = Crop(*Screen(), expected.window);

    ClickRegister();
    // The waiting notice shows over the form while the server keeps silent.
    EXPECT_TRUE(testsupport::WaitUntil(
        [&] {
            auto screen = Screen();
            return screen && DifferingShare(*Crop(*screen, expected.window), *before, kWindowEdge) > 0.02;
        },
        std::chrono::seconds(5)));
    if (auto screen = Screen())
        Save(*Crop(*screen, expected.window), "e2e_register_waiting.png");
    // No reply within the receive time-out: the box of a lost reply.
    ASSERT_TRUE(WaitForPicture(box.area, *box.picture, "e2e_register_silent_box", 0.03, std::chrono::seconds(40)));
    AnswerBox(box);
    ASSERT_TRUE(WaitForPicture(expected.window, *before, "e2e_register_after_silence", 0.01,
                               std::chrono::seconds(5)));
}

// Under a window manager (openbox) the box that a site without a group brings as the window opens (a box without
// owner, from the registration's worker) shows over the registration window: the manager stacks it on top and
// the screen shows it whole; once answered, the window is there as it renders headless.
TEST_F(RegistrationE2E, TheBoxOfAnEmptyGroupShowsOverTheWindowUnderAManager) {
    if (!testsupport::TestWindowManager::Installed())
        GTEST_SKIP() << "openbox is not installed (package openbox)";
    testsupport::TestWindowManager manager(xvfb->Display());
    ASSERT_TRUE(manager.Running()) << "openbox did not start";
    RegistrationServer server("1");
    const testsupport::RenderedBox box = RenderBox(22);
    expected = RenderWindow("0");
    ASSERT_NO_FATAL_FAILURE(Launch("0", server.Address(), kPageWithoutGroup));

    ASSERT_TRUE(WaitForPicture(box.area, *box.picture, "e2e_register_wm_empty_group_box", 0.03));
    // The top of the manager's stacking order is the box.
    const auto topClientPlace = [&] {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        RECT place{};
        if (XGetWindowProperty(display, DefaultRootWindow(display),
                               XInternAtom(display, "_NET_CLIENT_LIST_STACKING", False), 0, 1024, False, XA_WINDOW,
                               &type, &format, &count, &after, &data) == Success &&
            data && format == 32 && count > 0) {
            const Window top = reinterpret_cast<unsigned long*>(data)[count - 1];
            XWindowAttributes attributes;
            int x = 0, y = 0;
            Window child = 0;
            if (XGetWindowAttributes(display, top, &attributes) &&
                XTranslateCoordinates(display, top, DefaultRootWindow(display), 0, 0, &x, &y, &child))
                place = MakeRect(x, y, attributes.width, attributes.height);
        }
        if (data)
            XFree(data);
        return place;
    };
    EXPECT_TRUE(testsupport::WaitUntil([&] { return topClientPlace() == box.area; }, std::chrono::seconds(5)));
    AnswerBox(box);
    EXPECT_TRUE(WaitForPicture(expected.window, *expected.picture, "e2e_register_wm_window", 0.02));
    EXPECT_TRUE(LauncherRunning());
}

TEST_F(RegistrationE2E, SeeThroughPixelsPassClicksToTheWindowBelow) {
    RegistrationServer server("1");
    // A window of another program under the launcher's, covering the screen.
    const Window below = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0,
                                             static_cast<unsigned>(kScreen.cx), static_cast<unsigned>(kScreen.cy), 0,
                                             0, 0x204060);
    XSelectInput(display, below, ButtonPressMask);
    XMapWindow(display, below);
    XSync(display, False);
    ASSERT_NO_FATAL_FAILURE(Open("0", server.Address(), "e2e_register_window_over"));

    // The background image's rounded corner is transparent: the click lands on the window below.
    testsupport::ClickAt(display, {expected.window.left + 1, expected.window.top + 1});
    bool pressed = testsupport::WaitUntil(
        [&] {
            XEvent event;
            return XCheckTypedWindowEvent(display, below, ButtonPress, &event) == True;
        },
        std::chrono::seconds(5));
    EXPECT_TRUE(pressed) << "the click in the transparent corner did not reach the window below";

    // A see-through pixel of the form in the top band reaches the background window, which drags both.
    const POINT start{expected.window.left + 40, expected.window.top + 30};
    const POINT end{start.x + 80, start.y + 50};
    XTestFakeMotionEvent(display, -1, start.x, start.y, 0);
    XTestFakeButtonEvent(display, 1, True, 0);
    XSync(display, False);
    for (int step = 1; step <= 10; ++step) {
        XTestFakeMotionEvent(display, -1, start.x + (end.x - start.x) * step / 10, start.y + (end.y - start.y) * step / 10,
                             20);
        XSync(display, False);
    }
    XTestFakeButtonEvent(display, 1, False, 0);
    XSync(display, False);
    const RECT moved{expected.window.left + end.x - start.x, expected.window.top + end.y - start.y,
                     expected.window.right + end.x - start.x, expected.window.bottom + end.y - start.y};
    EXPECT_TRUE(WaitForPicture(moved, *expected.picture, "e2e_register_window_dragged", 0.02,
                               std::chrono::seconds(5)));
    // Nothing of the drag reached the window below.
    XEvent event;
    EXPECT_FALSE(XCheckTypedWindowEvent(display, below, ButtonPress, &event) == True);
}

} // namespace

// Pinyin typed into the real name field through ibus: the candidates open at the caret and the words arrive, and
// ibus's XIM server still runs afterwards. Ended as the player types, the launcher goes on taking keys without it,
// and takes the new server once it starts.
TEST_F(RegistrationIbusE2E, PinyinArrivesAndTheLauncherOutlivesTheInputMethodsServer) {
    RECT nameField{};
    RenderWindow("1", [&](CRegisterBgWnd& window, gui::HeadlessDriver&) {
        window.m_RegisterDlg.GetDlgItem(static_cast<int>(CRegisterWndDlg::kEditUserName))->GetWindowRect(&nameField);
    });
    RegistrationServer server("1");
    ASSERT_NO_FATAL_FAILURE(Open("1", server.Address(), "e2e_register_ibus"));
    testsupport::ClickAt(display, expected.controls.at(CRegisterWndDlg::kEditUserName));
    ASSERT_TRUE(FieldShows(L"", "e2e_register_ibus_focused"));

    ASSERT_TRUE(inputMethod->StartComposing(display)) << inputMethod->Output() << Output();
    Type("ihao");
    std::string where;
    const bool atTheCaret = inputMethod->OpensAtTheCaret(display, nameField, 40, where);
    SaveScreen("e2e_register_ibus_candidates.png");
    EXPECT_TRUE(atTheCaret) << where << "\n" << inputMethod->Output();
    testsupport::TypeKeys(display, {}, XK_space);
    ASSERT_TRUE(FieldShows(L"你好", "e2e_register_ibus_picked"));
    EXPECT_NE(inputMethod->XimServer(), 0) << "ibus's XIM server ended\n" << inputMethod->Output();

    Type("zhong");
    inputMethod->KillXimServer();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Output().find("server went away") != std::string::npos; }))
        << Output();
    Type("ab");
    ASSERT_TRUE(FieldShows(L"你好ab", "e2e_register_ibus_without_server"));

    ASSERT_TRUE(inputMethod->StartXimServer()) << inputMethod->Output();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Output().find("keys type through it") != std::string::npos; }))
        << Output();
    Type("nihao");
    ASSERT_TRUE(inputMethod->OpensAtTheCaret(display, nameField, 200, where)) << where;
    testsupport::TypeKeys(display, {}, XK_space);
    EXPECT_TRUE(FieldShows(L"你好ab你好", "e2e_register_ibus_server_again"));
    EXPECT_TRUE(LauncherRunning());
}

// Pinyin typed into the real name field: fcitx5's candidate window opens right below the field's caret (within a
// line), not at a corner of the window, and the character picked by Space shows in the field as it does when
// typed headless.
TEST_F(RegistrationInputMethodE2E, PinyinCandidatesOpenAtTheCaretAndThePickedCharacterArrives) {
    RECT nameField{};
    std::unique_ptr<gui::Bitmap> focused, picked;
    RenderWindow("1", [&](CRegisterBgWnd& window, gui::HeadlessDriver& driver) {
        CWnd& field = *window.m_RegisterDlg.GetDlgItem(static_cast<int>(CRegisterWndDlg::kEditUserName));
        field.GetWindowRect(&nameField);
        driver.Click(gui::HeadlessDriver::CentreOf(field));
        focused = Crop(*driver.Screenshot(), nameField);
        driver.Type(L"张");
        picked = Crop(*driver.Screenshot(), nameField);
    });
    RegistrationServer server("1");
    ASSERT_NO_FATAL_FAILURE(Open("1", server.Address(), "e2e_register_pinyin"));

    // The field shows its caret (it has the keyboard) before pinyin is switched on and typed.
    testsupport::ClickAt(display, expected.controls.at(CRegisterWndDlg::kEditUserName));
    ASSERT_TRUE(LauncherE2E::WaitForPicture(*focused, {nameField.left, nameField.top}, "e2e_register_pinyin_focused",
                                            {.slack = 0}));
    testsupport::TypeKeys(display, {XK_Control_L}, XK_space); // pinyin on
    Type("zhang");
    // The empty field's caret stands at its left: the list opens at it, right below the field's line.
    std::string where;
    const bool atTheCaret = inputMethod->OpensAtTheCaret(display, nameField, 40, where);
    SaveScreen("e2e_register_pinyin_candidates.png");
    EXPECT_TRUE(atTheCaret) << where << "\n" << inputMethod->Output();
    testsupport::TypeKeys(display, {}, XK_space); // the first candidate: 张
    EXPECT_TRUE(LauncherE2E::WaitForPicture(*picked, {nameField.left, nameField.top}, "e2e_register_pinyin_picked",
                                            {.slack = 0}));
}

// The first word typed after a box closes composes through ibus like every later one, its candidates at the caret:
// soon after the box and a while later.
TEST_F(RegistrationIbusE2E, TheFirstWordAfterABoxComposesAtTheCaret) {
    for (const auto after : {std::chrono::milliseconds(300), std::chrono::milliseconds(2000)}) {
        SCOPED_TRACE(after.count());
        const std::string name = "e2e_register_ibus_after_box_" + std::to_string(after.count());
        // The engine named again for the context the click focused: a fresh ibus now and then leaves a new
        // context without it, which would compose nothing at all.
        ASSERT_NO_FATAL_FAILURE(FirstWordAfterTheBox(*inputMethod, after, name, [&] {
            EXPECT_TRUE(inputMethod->SelectPinyin()) << inputMethod->Output();
        }));
        StopLauncher();
    }
}

// The same through fcitx5, whose pinyin the first key after the box switches on (Ctrl+Space): that key reaches the
// input method too.
TEST_F(RegistrationInputMethodE2E, TheFirstWordAfterABoxComposesAtTheCaret) {
    for (const auto after : {std::chrono::milliseconds(300), std::chrono::milliseconds(2000)}) {
        SCOPED_TRACE(after.count());
        const std::string name = "e2e_register_pinyin_after_box_" + std::to_string(after.count());
        ASSERT_NO_FATAL_FAILURE(FirstWordAfterTheBox(
            *inputMethod, after, name, [&] { testsupport::TypeKeys(display, {XK_Control_L}, XK_space); }));
        StopLauncher();
    }
}

// A password field takes keys without the input method, under ibus and under fcitx5.
TEST_F(RegistrationIbusE2E, ThePasswordFieldTakesPlainKeys) {
    PasswordTakesPlainKeys(*inputMethod, "e2e_register_ibus_password",
                           [&] { ASSERT_TRUE(inputMethod->StartComposing(display)) << inputMethod->Output(); });
}

TEST_F(RegistrationInputMethodE2E, ThePasswordFieldTakesPlainKeys) {
    PasswordTakesPlainKeys(*inputMethod, "e2e_register_pinyin_password", [&] {
        testsupport::TypeKeys(display, {XK_Control_L}, XK_space);
        Type("nihao");
    });
}
