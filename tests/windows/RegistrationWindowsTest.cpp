// The registration window and its form, headless: the checks a registration runs and the boxes they show, the
// leave checks, the keys and commands that must do nothing, the picture code, the copy labels, the waiting
// notice and the close paths. Requests are recorded instead of sent.
#include "core/files/ResourceBytes.h"
#include "core/settings/TextTable.h"
#include "core/system/MachineIdentity.h"
#include "core/text/TextConv.h"
#include "platform/gui/controls/Menu.h"
#include "platform/gui/present/HeadlessDriver.h"
#include "platform/gui/window/Shell.h"
#include "platform/msg/Payload.h"
#include "platform/os/Browser.h"
#include "register/RegisterRequest.h"
#include "register/RegisterText.h"
#include "support/ScopedMachineIdentity.h"
#include "support/ScriptedMessageBoxes.h"
#include "ui/LayoutFile.h"
#include "ui/ReferenceImage.h"
#include "ui/SkinTables.h"
#include "windows/DefaultSkin.h"
#include "windows/RegisterBgWnd.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

namespace {

// The gid 12 and subpackageid 3 given here come back in the expected registration query.
constexpr const char* kPage = "https://reg.example/register.html?gid=12&subpackageid=3";

// One recorded job. The kinds met here are 1 for a registration, 3 for the open notice and 5 for
// the account name check.
struct Request {
    std::string kind;
    std::string fourth; // kind 1: the query; kind 5: the account name (GB18030)
};

// Keeps one registration window at a time, with scripted message boxes and a recorder in place of
// the request worker. A test opens the window, fills or changes fields through the driver, and
// then looks at the boxes and requests collected.
class RegistrationTest : public ::testing::Test {
public: // the case tables act on the fixture
    void SetUp() override { RegisterRegistrationTemplates(); }
    void TearDown() override {
        // The window goes first, while the members its request callback writes to still exist:
        // requests is declared after window and would otherwise be destroyed before it. The pump
        // then handles what the closing left in the queue.
        window.reset();
        driver.PumpUntilIdle();
    }

    // Opens the registration window (modeless here, so the test drives it between pumps).
    CRegisterBgWnd& Open(const std::string& page = kPage, const std::string& needIdNo = "1") {
        // Opening again destroys the window before, so references and control pointers taken from
        // it are no longer valid.
        window = std::make_unique<CRegisterBgWnd>();
        window->m_strParam = page;
        window->m_strNeedIdNo = needIdNo;
        window->m_strServers = "127.0.0.1:1";
        // A fixed seed gives every window the same sequence of codes, which keeps the picture
        // comparisons repeatable.
        window->m_RegisterDlg.m_Captcha = CaptchaGenerator(7);
        // Must be set before Create, because opening the window already starts a request. The
        // checks pin the order of the job's texts: page address, servers, kind, then an optional
        // fourth.
        window->m_RegisterDlg.startRequest = [this](std::unique_ptr<RegisterJob> job) {
            EXPECT_EQ(job->form, form().m_hWnd);
            EXPECT_EQ(job->background, window->m_hWnd);
            EXPECT_EQ(job->texts.at(0), window->m_strParam);
            EXPECT_EQ(job->texts.at(1), "127.0.0.1:1");
            requests.push_back({job->texts.at(2), job->texts.size() > 3 ? job->texts[3] : std::string()});
            // Tells the form whether a worker is running; on false the form must end its waiting
            // state by itself.
            return startsRequests;
        };
        EXPECT_TRUE(window->Create(CRegisterBgWnd::kTemplateId));
        window->ShowWindow(SW_SHOW);
        driver.PumpUntilIdle();
        return *window;
    }
    // The form is a member of the window, so this may be used only between Open and the window's
    // reset.
    CRegisterWndDlg& form() { return window->m_RegisterDlg; }

    // The click moves the focus, so the field left behind runs its leave check before the typing
    // starts. An empty text just enters the field.
    void TypeInto(CWnd& field, const std::wstring& text) {
        driver.Click(gui::HeadlessDriver::CentreOf(field));
        driver.Type(text);
        driver.PumpUntilIdle();
    }
    // Fills every field with a value that passes, the captcha included.
    void FillValid() {
        // Each step leaves the field before it, so the values must pass the leave checks as well
        // as those of Register. The password comes before its confirmation, which is compared with
        // it.
        TypeInto(form().m_EditAccount, L"player_01");
        TypeInto(form().m_EditPwd, L"s3cret!pw");
        TypeInto(form().m_EditPwdCheck, L"s3cret!pw");
        if (form().NeedsIdNo()) {
            TypeInto(form().m_EditUserName, L"李四");
            TypeInto(form().m_EditIdNo, L"11010119900307003X");
        }
        TypeInto(form().m_EditAnswer, L"red fox");
        TypeInto(form().m_EditMail, L"a@b.c");
        TypeInto(form().m_EditPhone, L"13800138000");
        // Read from the form at this moment, since the code differs from window to window and a
        // click on the picture replaces it.
        TypeInto(form().m_EditValidateNumber, form().m_strCaptcha);
    }
    void Register() {
        driver.ClickControl(form(), CRegisterWndDlg::kBtnRegist);
        driver.PumpUntilIdle();
    }
    // Returns every box since the fixture was built, not just those of the latest window. Tests
    // that loop over cases therefore cut off the boxes of earlier rounds. The caption is checked
    // here once for all callers.
    std::vector<std::wstring> Boxes() const {
        std::vector<std::wstring> texts;
        for (const auto& box : boxes.Shown()) {
            EXPECT_EQ(box.caption, GetLangText(53)) << WideToUtf8(box.text);
            texts.push_back(box.text);
        }
        return texts;
    }
    // Looks the expected texts up by index, so the cases name the message and not its wording.
    static std::vector<std::wstring> Texts(std::initializer_list<int> indexes) {
        std::vector<std::wstring> texts;
        for (const int index : indexes)
            texts.push_back(GetLangText(index));
        return texts;
    }
    // Leaves out the open notice and the account name checks, which are recorded in the same list
    // while a form is opened and filled.
    std::vector<Request> Registrations() const {
        std::vector<Request> found;
        for (const Request& request : requests)
            if (request.kind == "1")
                found.push_back(request);
        return found;
    }

    testsupport::DefaultSkin skin;
    testsupport::ScriptedMessageBoxes boxes;
    gui::HeadlessDriver driver{{1024, 768}};
    std::unique_ptr<CRegisterBgWnd> window;
    std::vector<Request> requests;
    bool startsRequests = true; // false: no worker could be started
};

// Flag 1 must select skin window 8 with the identity fields, flag 0 skin window 9 without them.
// Opening alone must send exactly one request, the notice of kind 3.
TEST_F(RegistrationTest, OpeningSendsTheOpenNoticeAndShowsTheLayoutOfTheFlag) {
    struct Case {
        const char* flag;
        int skinWindow;
        bool idFieldsShown;
        const char* reference;
    };
    for (const Case& c : {Case{"1", 8, true, "register_window_with_id"}, Case{"0", 9, false, "register_window"}}) {
        SCOPED_TRACE(c.flag);
        requests.clear();
        CRegisterBgWnd& bg = Open(kPage, c.flag);
        EXPECT_EQ(form().SkinWindow(), c.skinWindow);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].kind, "3");
        // Background and form lie exactly over each other, sized to the background image.
        RECT back, front;
        bg.GetWindowRect(&back);
        form().GetWindowRect(&front);
        EXPECT_EQ(back, front);
        EXPECT_EQ(back.Width(), bg.m_pBgImage->Width());
        RECT idField;
        form().m_EditIdNo.GetWindowRect(&idField);
        // The layout without identity fields is recognised by a field of zero width, not by a
        // missing control.
        EXPECT_EQ(idField.Width() > 0, c.idFieldsShown);
        EXPECT_EQ(form().m_ComboQuest.GetCount(), 13);
        EXPECT_EQ(form().m_ComboQuest.GetCurSel(), 0);
        // The agreement starts accepted, which is why the refusal case below needs a single click
        // to withdraw it.
        EXPECT_TRUE(form().m_BtnCheck.m_bChecked);
        EXPECT_EQ(form().m_StcUserName.GetWindowText(), L"张三");
        const auto screen = driver.Screenshot();
        // Cuts the window out of the 1024 by 768 screen, so the picture holds background and form
        // as they appear together. Screen rows and columns are offset by the window's position.
        auto picture = std::make_unique<gui::Bitmap>(back.Width(), back.Height());
        for (int y = 0; y < back.Height(); ++y)
            for (int x = 0; x < back.Width(); ++x)
                picture->Row(y)[x] = screen->Row(back.top + y)[back.left + x];
        picture->MarkDirty();
        testsupport::ExpectMatchesReference(*picture, c.reference);
        window.reset();
        driver.PumpUntilIdle();
    }
}

// Starts each case from entries that pass, spoils one thing and presses Register. Exactly the
// listed box must appear, so a second message after the first refusal fails the test too.
TEST_F(RegistrationTest, RegisterShowsTheFirstFailingCheckAndFocusesItsField) {
    struct Case {
        const char* name;
        std::string page;
        std::string flag;
        std::function<void(RegistrationTest&)> change; // after the valid entries
        std::vector<std::wstring> boxes;
        UINT focus; // 0: not looked at
    };
    const auto clear = [](UINT id) {
        return [id](RegistrationTest& t) {
            t.form().GetDlgItem(static_cast<int>(id))->SetWindowText(L"");
        };
    };
    // Sets the text directly, without entering or leaving the field, so that the box comes from
    // Register and not from a leave check.
    const auto set = [](UINT id, const wchar_t* text) {
        return [id, text](RegistrationTest& t) { t.form().GetDlgItem(static_cast<int>(id))->SetWindowText(text); };
    };
    // The escaped gid decodes to 1&mac=x, which would slip a second parameter into the query, and
    // is refused with the same text as a missing gid. The account with spaces has seven
    // characters, so its length is not the reason for the refusal; the phone number has ten digits
    // where the valid one has eleven.
    const Case cases[] = {
        {"no gid", "https://reg.example/r?subpackageid=3", "1", {}, Texts({22}), 0},
        {"gid that would add a parameter", "https://reg.example/r?gid=1%26mac%3Dx", "1", {}, Texts({22}), 0},
        {"agreement not accepted", kPage, "1",
         [](RegistrationTest& t) { t.driver.ClickControl(t.form(), CRegisterWndDlg::kBtnCheck); }, Texts({63}), 0},
        {"account with a space", kPage, "1", set(CRegisterWndDlg::kEditAccount, L"a b c d"), Texts({55}),
         CRegisterWndDlg::kEditAccount},
        {"weak password", kPage, "1", set(CRegisterWndDlg::kEditPwd, L"123456890"), Texts({56}),
         CRegisterWndDlg::kEditPwd},
        {"phone too short", kPage, "1", set(CRegisterWndDlg::kEditPhone, L"1380013800"), Texts({60}),
         CRegisterWndDlg::kEditPhone},
        {"identity number before true name", kPage, "1",
         [&](RegistrationTest& t) {
             // Both fields are empty here, and the expected text 64 shows that the number is
             // checked before the name.
             clear(CRegisterWndDlg::kEditIdNo)(t);
             clear(CRegisterWndDlg::kEditUserName)(t);
         },
         Texts({64}), CRegisterWndDlg::kEditIdNo},
        {"true name", kPage, "1", clear(CRegisterWndDlg::kEditUserName), Texts({65}), CRegisterWndDlg::kEditUserName},
        {"wrong captcha", kPage, "1", set(CRegisterWndDlg::kEditValidateNumber, L"x"), Texts({36}),
         CRegisterWndDlg::kEditValidateNumber},
        {"without identity fields nothing else is needed", kPage, "0", {}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        requests.clear();
        Open(c.page, c.flag);
        FillValid();
        if (c.change)
            c.change(*this);
        // Taken after the entries and the change, so that only Register itself can make the code
        // differ.
        const std::wstring codeBefore = form().m_strCaptcha;
        const size_t boxesBefore = boxes.Shown().size();
        Register();
        std::vector<std::wstring> shown = Boxes();
        // The recorder runs on through all cases; what it held before Register is dropped.
        shown.erase(shown.begin(), shown.begin() + static_cast<std::ptrdiff_t>(boxesBefore));
        EXPECT_EQ(shown, c.boxes);
        if (c.focus != 0) {
            ASSERT_NE(CWnd::GetFocus(), nullptr);
            EXPECT_EQ(static_cast<UINT>(CWnd::GetFocus()->GetDlgCtrlID()), c.focus);
        }
        // A wrong code is replaced at once; any other refusal keeps it.
        EXPECT_EQ(form().m_strCaptcha != codeBefore, std::string(c.name) == "wrong captcha");
        // A refusal sends no registration. An accepted form sends one and keeps its button
        // disabled, because the recorded request never reports an end.
        EXPECT_EQ(Registrations().size(), c.boxes.empty() ? 1u : 0u);
        EXPECT_EQ(form().m_BtnRegist.IsWindowEnabled() != FALSE, !c.boxes.empty());
        window.reset();
        driver.PumpUntilIdle();
    }
}

TEST_F(RegistrationTest, TheQueryCarriesTheQuestionAsChosenOrTyped) {
    // The query carries the machine's MAC text, so it is fixed here to make the whole string
    // comparable.
    testsupport::ScopedMachineIdentity machine(
        [](MachineIdentityRecord& values) { values.MacText = "0a-1b-2c-3d-4e-5f"; });
    // The first entry of the list counts as no question and is sent empty; a later entry is sent
    // as its encoded text.
    struct Case {
        int selection; // -1: typed into the combo box
        std::string question;
    };
    for (const Case& c : {Case{0, ""}, Case{2, UrlEncodeGb18030(CRegisterWndDlg::kQuestions[2])},
                          Case{-1, "my+own%3F"}}) {
        SCOPED_TRACE(c.selection);
        requests.clear();
        Open(kPage, "0");
        FillValid();
        if (c.selection >= 0) {
            form().m_ComboQuest.SetCurSel(c.selection);
        } else {
            // The selection has to be cleared first, since clearing it also empties the edit part
            // of a combo box. The typed "my own?" then goes out as my+own%3F.
            form().m_ComboQuest.SetCurSel(-1);
            form().m_ComboQuest.SetWindowText(L"my own?");
        }
        Register();
        ASSERT_EQ(Registrations().size(), 1u);
        // The whole query is compared, so the order of the parameters counts too. Spaces become
        // plus signs, and the underscore, dot and hyphen are escaped as well. Without identity
        // fields, truename and idcardnumber stay in the query with empty values.
        EXPECT_EQ(Registrations()[0].fourth,
                  "mod=register&regtype=1&UserName=player%5F01&Password=s3cret%21pw&Password2=s3cret%21pw&gid=12"
                  "&Question=" + c.question +
                      "&Answer=red+fox&truename=&idcardnumber=&SafeEmail=a%40b%2Ec&SafeMobile=13800138000"
                      "&mac=0a%2D1b%2D2c%2D3d%2D4e%2D5f&subpackageid=3");
        window.reset();
        driver.PumpUntilIdle();
    }
}

// Enters one field, types and moves on to the answer field. The box must come from that move
// alone, as Register is never pressed.
TEST_F(RegistrationTest, LeavingAChangedFieldChecksIt) {
    struct Case {
        const char* name;
        UINT field;
        std::wstring text;          // typed; empty: the field is entered and left without typing
        std::wstring password;      // typed into the password field first (not left through a check)
        std::vector<std::wstring> boxes;
        bool nameCheck = false;
    };
    // Three characters are too short for an account, while four pass and cause the name check. A
    // password field left as it was gives no box although it is empty, and a confirmation is not
    // compared while there is no password.
    const Case cases[] = {
        {"short account", CRegisterWndDlg::kEditAccount, L"abc", L"", Texts({33})},
        {"good account asks the servers", CRegisterWndDlg::kEditAccount, L"abcd", L"", {}, true},
        {"short password", CRegisterWndDlg::kEditPwd, L"12345", L"", Texts({56})},
        {"unchanged password", CRegisterWndDlg::kEditPwd, L"", L"", {}},
        {"confirmation differs", CRegisterWndDlg::kEditPwdCheck, L"other1", L"s3cret!pw", Texts({57})},
        {"confirmation without a password", CRegisterWndDlg::kEditPwdCheck, L"other1", L"", {}},
        {"identity number", CRegisterWndDlg::kEditIdNo, L"1234567890123456", L"", Texts({39})},
        {"mail", CRegisterWndDlg::kEditMail, L"ab.c", L"", Texts({62})},
        {"phone", CRegisterWndDlg::kEditPhone, L"1380013800a", L"", Texts({61})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        requests.clear();
        Open();
        if (!c.password.empty()) {
            form().m_EditPwd.SetWindowText(c.password);
        }
        CWnd* field = form().GetDlgItem(static_cast<int>(c.field));
        const size_t before = boxes.Shown().size();
        TypeInto(*field, c.text);
        TypeInto(form().m_EditAnswer, L""); // leaves the field
        std::vector<std::wstring> shown = Boxes();
        shown.erase(shown.begin(), shown.begin() + static_cast<std::ptrdiff_t>(before));
        EXPECT_EQ(shown, c.boxes);
        // The first request is the notice sent on opening, so the name check has to be the second.
        // The account is plain ASCII, which has the same bytes in UTF-8 and GB18030.
        const bool asked = requests.size() == 2 && requests[1].kind == "5" && requests[1].fourth == WideToUtf8(c.text);
        EXPECT_EQ(asked, c.nameCheck);
        window.reset();
        driver.PumpUntilIdle();
    }
}

// The hint is real text in the field, not a painted overlay. Register therefore reads it as the
// account and refuses it with text 55, the one used for an account with spaces.
TEST_F(RegistrationTest, AnEmptyAccountGetsTheHintWhichRegisterThenRefuses) {
    Open();
    FillValid();
    form().m_EditAccount.SetWindowText(L"");
    TypeInto(form().m_EditAccount, L"");
    TypeInto(form().m_EditAnswer, L"");
    EXPECT_EQ(form().m_EditAccount.GetWindowText(), CRegisterWndDlg::kAccountHint);
    EXPECT_TRUE(Boxes().empty());
    Register();
    EXPECT_EQ(Boxes(), Texts({55}));
    // Entering the field takes the hint away again.
    TypeInto(form().m_EditAccount, L"");
    EXPECT_EQ(form().m_EditAccount.GetWindowText(), L"");
}

// Enter and Escape are tried as keys and then as the IDOK and IDCANCEL commands a dialog would
// normally turn them into. All fields are valid, so an unwanted registration would show up in the
// requests.
TEST_F(RegistrationTest, KeysAndCommandsThatMustNotCloseOrRegister) {
    CRegisterBgWnd& bg = Open();
    FillValid();
    TypeInto(form().m_EditAccount, L"");
    for (const UINT key : {VK_RETURN, VK_ESCAPE})
        driver.PressKey(key);
    form().SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
    form().SendMessage(WM_COMMAND, IDOK, 0);
    form().SendMessage(WM_COMMAND, IDCANCEL, 0);
    driver.PumpUntilIdle();
    EXPECT_TRUE(form().IsWindowVisible());
    EXPECT_TRUE(Registrations().empty());
    EXPECT_TRUE(Boxes().empty());

    // The background window's close command ends the window (not the launcher), after a running install.
    std::atomic<int> busy{1};
    // While the flag is not zero the close has to wait: the form is still there after a full
    // second. Once the flag drops to zero, 200 milliseconds are enough for it to go.
    bg.m_pBusyFlag = &busy;
    bg.PostMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
    driver.Advance(1000);
    EXPECT_NE(form().m_hWnd, nullptr);
    busy = 0;
    driver.Advance(200);
    EXPECT_EQ(form().m_hWnd, nullptr);
}

TEST_F(RegistrationTest, TheCloseButtonAndASuccessfulRegistrationCloseTheWindow) {
    CRegisterBgWnd& bg = Open();
    driver.ClickControl(form(), CRegisterWndDlg::kBtnClose);
    driver.PumpUntilIdle();
    // The window object outlives its handle, so the handle can be tested after the close. It is
    // the next Open that destroys the object behind bg.
    EXPECT_EQ(form().m_hWnd, nullptr);
    EXPECT_FALSE(bg.IsWindowVisible());

    // What the worker posts after a successful registration.
    CRegisterBgWnd& again = Open();
    // The message goes to the background window, and the form must disappear with it.
    again.PostMessage(kRegisterCloseMessage, 0, 0);
    driver.PumpUntilIdle();
    EXPECT_EQ(form().m_hWnd, nullptr);
}

// The band covers rows 0 to 199 of the window; row 200 is the first that no longer drags.
TEST_F(RegistrationTest, TheTopBandDragsAndLowerClicksGoToTheForm) {
    CRegisterBgWnd& bg = Open();
    RECT r;
    bg.GetWindowRect(&r);
    const auto hit = [&](int y) {
        // The hit test takes screen coordinates, so the window's corner is added to the row asked
        // for.
        return bg.SendMessage(WM_NCHITTEST, 0, MAKELPARAM(r.left + 40, r.top + y));
    };
    EXPECT_EQ(hit(10), HTCAPTION);
    EXPECT_EQ(hit(199), HTCAPTION);
    EXPECT_NE(hit(200), HTCAPTION);
    EXPECT_NE(hit(400), HTCAPTION);
}

TEST_F(RegistrationTest, TheCaptchaComesFromItsOwnGenerator) {
    CaptchaGenerator a(1234), b(1234);
    const std::wstring code = a.MakeCode();
    EXPECT_EQ(code, b.MakeCode());
    ASSERT_EQ(code.size(), 4u);
    for (const wchar_t c : code)
        EXPECT_TRUE(c >= L'0' && c <= L'9');
    // Both generators have made one code by now. Drawing must start from the same state in both,
    // or equal seeds would not have to give equal pictures.
    const auto pa = a.Draw(code, 90, 22), pb = b.Draw(code, 90, 22);
    ASSERT_EQ(pa->Width(), 90);
    int differing = 0;
    for (int y = 0; y < 22; ++y)
        for (int x = 0; x < 90; ++x)
            differing += pa->Pixel(x, y) != pb->Pixel(x, y);
    EXPECT_EQ(differing, 0);

    // The process-wide generator is not touched.
    std::srand(99);
    const int first = std::rand();
    // Seeding again puts the C library's generator back at its start. If making or drawing a code
    // called rand or srand, the next number would no longer equal the first.
    std::srand(99);
    CaptchaGenerator c(5);
    c.MakeCode();
    c.Draw(L"1234", 90, 22);
    EXPECT_EQ(std::rand(), first);

    // A click on the picture draws a new code.
    Open();
    const std::wstring before = form().m_strCaptcha;
    driver.Click(gui::HeadlessDriver::CentreOf(form().m_StcValidateNumber));
    driver.PumpUntilIdle();
    EXPECT_NE(form().m_strCaptcha, before);
}

TEST_F(RegistrationTest, TheCopyLabelsAndTheMenuPutTheSamplesOnTheClipboard) {
    Open();
    struct Case {
        CWnd* target;
        bool right;
        std::wstring text;
    };
    // Picks the first menu entry in place of a user. The chooser is set outside the fixture, so it
    // is taken back at the end of the test.
    gui::SetMenuChooser([](const CMenu& menu, POINT) -> UINT_PTR { return menu.GetMenuItemID(0); });
    for (const Case& c : {Case{&form().m_StcCopyIdNo, false, CRegisterWndDlg::kSampleIdNo},
                          Case{&form().m_StcCopyUser, false, L"张三"},
                          Case{&form().m_StcIdNo, true, CRegisterWndDlg::kSampleIdNo},
                          Case{&form().m_StcUserName, true, L"张三"}}) {
        // Emptied before each click, so that a click which copies nothing reads as (none) and not
        // as the text of the round before.
        if (OpenClipboard(nullptr)) {
            EmptyClipboard();
            CloseClipboard();
        }
        // Near the top right corner: a point of the control that no letter covers.
        RECT r;
        c.target->GetWindowRect(&r);
        driver.Click({r.right - 3, r.top + 2}, c.right);
        driver.PumpUntilIdle();
        EXPECT_EQ(GetClipboardText().value_or(L"(none)"), c.text);
    }
    gui::SetMenuChooser(nullptr);
}

TEST_F(RegistrationTest, TheLinkAndTheCopyLabelsShowTheHand) {
    Open();
    struct Case {
        const char* what;
        CWnd* control;
        gui::CursorKind cursor;
    };
    // The account field and the register button are the counterexamples: they keep the arrow, so a
    // hand shown over the whole form would fail.
    for (const Case& c : {Case{"link", &form().m_StcLink, gui::CursorKind::Hand},
                          Case{"account field", &form().m_EditAccount, gui::CursorKind::Arrow},
                          Case{"copy name", &form().m_StcCopyUser, gui::CursorKind::Hand},
                          Case{"register", &form().m_BtnRegist, gui::CursorKind::Arrow},
                          Case{"copy number", &form().m_StcCopyIdNo, gui::CursorKind::Hand}}) {
        SCOPED_TRACE(c.what);
        // The middle (on the letters) and the top right corner (the see-through background of a label).
        RECT r;
        c.control->GetWindowRect(&r);
        EXPECT_EQ(driver.CursorAt(gui::HeadlessDriver::CentreOf(*c.control)), c.cursor);
        EXPECT_EQ(driver.CursorAt({r.right - 3, r.top + 2}), c.cursor);
    }
}

TEST_F(RegistrationTest, TheAgreementOpensOnTheRegistrationSiteOnly) {
    std::vector<std::string> opened;
    // The callback refers to the local list, so the launcher before it must be restored before
    // this test returns.
    const auto previous = platform::SetBrowserLauncher([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    // The host and port of the page are kept, while the scheme becomes https and path and query
    // are replaced. The file address opens nothing, which the single expected entry proves.
    Open("http://reg.example:8080/register.html?gid=12");
    driver.Click(gui::HeadlessDriver::CentreOf(form().m_StcLink));
    Open("file:///etc/passwd?gid=12");
    driver.Click(gui::HeadlessDriver::CentreOf(form().m_StcLink));
    platform::SetBrowserLauncher(previous);
    EXPECT_EQ(opened, std::vector<std::string>{"https://reg.example:8080/index.do?mod=reg&act=service"});
}

TEST_F(RegistrationTest, TheWaitingNoticeGrowsDotsAndAlwaysGoesAway) {
    Open("https://reg.example/r?gid=12", "0");
    FillValid();
    // The request is recorded and never answered, so the form stays in its waiting state until the
    // test ends it.
    Register();
    CDialog& notice = form().m_WaitNotice;
    CWnd* text = notice.GetDlgItem(CRegisterWndDlg::kNoticeText);
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(notice.IsWindowVisible());
    EXPECT_EQ(text->GetWindowText(), L"已提交请求, 正在等待回应...");
    EXPECT_FALSE(form().m_BtnRegist.IsWindowEnabled());
    // A worker's progress text replaces the text; the dots then grow every half second.
    platform::PostWithPayload(form().m_hWnd, kRegisterShowWaitingMessage,
                              std::make_unique<std::wstring>(L"正在处理, 已完成地址1/1, 每个地址最多等待3秒."), 0);
    driver.PumpUntilIdle();
    driver.Advance(500);
    driver.Advance(500);
    EXPECT_EQ(text->GetWindowText(), L"正在处理, 已完成地址1/1, 每个地址最多等待3秒...");
    // The end of the request: the notice goes and the dots stop, on the form's own thread.
    form().PostMessage(kRegisterHideWaitingMessage, 0, 0);
    driver.PumpUntilIdle();
    // Remembered after the hide message was handled; had the dot timer survived, the next two half
    // seconds would change the text.
    const std::wstring last = text->GetWindowText();
    driver.Advance(500);
    driver.Advance(500);
    EXPECT_FALSE(notice.IsWindowVisible());
    EXPECT_EQ(text->GetWindowText(), last);
    EXPECT_TRUE(form().m_BtnRegist.IsWindowEnabled());

    // No worker could be started: nothing will ever end the wait, so it ends at once.
    startsRequests = false;
    TypeInto(form().m_EditValidateNumber, L"");
    Register();
    EXPECT_FALSE(notice.IsWindowVisible());
    EXPECT_TRUE(form().m_BtnRegist.IsWindowEnabled());
}

} // namespace
