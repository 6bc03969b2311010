// The launcher program under the window managers players run (openbox, xfwm4 with and without its compositor,
// metacity, icewm, fluxbox, i3, bspwm, awesome, pekwm, fvwm, cwm, jwm, spectrwm, notion, afterstep, and xmonad and
// twm, which announce themselves by no EWMH hint, and plain managers of the tests' own), with the trays they have (icewm's, fluxbox's and awesome's own,
// i3's bar, trayer, Xfce's panel) and the compositor players add to a manager without one (picom, its shadows on),
// each round on an X server of its own (Xvfb). Every round starts alike: the main window shows whole over its
// background, one window to the manager, at the place the launcher gives it, managed (the manager has taken in its
// windows, none is override-redirect) with one entry in the taskbar where the manager keeps one, and a click and
// keys reach its server tree. Then each round does one thing a player's desktop does to it: the manager minimises
// and restores it; another program's window covers it and the manager brings it forward again (Alt+Tab, a pager's
// click); the manager moves it by its frame's title bar, then the player drags it by its caption; it goes into the
// tray and comes back by its icon, once or three times;
// its own minimise button asks for a minimise that the manager ignores;
// the tray ends while it is in there; the manager is replaced by another while it
// is shown, minimised, or showing a box over its registration window; the main window under that box is clicked;
// the manager quits, and another starts; the player goes to another desktop and back; a second start asks for it while another
// program has the keyboard, or while the player is on another desktop; a tiling manager shows it cut to its tile,
// then whole in full screen, and a click picks the row it lands on; the manager leaves it shown when it asks to be
// minimised; it goes through a tray three times; picom draws its shadows while the launcher starts, is dragged,
// minimised and restored, and opens its registration window. Whatever happened, the main window comes back whole,
// the keys reach the tree, and the taskbar shows it once.
#include "LauncherE2E.h"

#include "core/settings/TextTable.h"
#include "register/RegisterText.h"
#include "support/RegistrationServer.h"
#include "support/WaitUntil.h"
#include "support/x11/SystemTray.h"
#include "support/x11/TestCompositor.h"
#include "support/x11/TestWindowManager.h"
#include "support/x11/XInput.h"
#include "windows/RegisterBgWnd.h"
#include "windows/VersionBox.h"
#include "windows/e2e/ScreenWatch.h"

#include <gtest/gtest.h>

// Xlib's macros (None, Bool, Status ...) must come after gtest's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <functional>
#include <future>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

using testsupport::CompositorKind;
using testsupport::TestCompositor;
using testsupport::TestTrayProgram;
using testsupport::TestWindowManager;
using testsupport::TrayProgramKind;
using testsupport::WaitUntil;
using testsupport::WindowManagerKind;

// Where the launcher goes when its own minimise button is pressed: the manager's own tray, a tray program, or
// none (then the round minimises onto the taskbar).
enum class Tray { NoTray, Own, Trayer, XfcePanel };

enum class Round {
    // The manager minimises the launcher as a taskbar asks it to and restores it as a pager asks it to.
    MinimisedByTheManager,
    // The launcher's minimise button sends it to the tray, a click on its icon brings it back.
    InAndOutOfTheTray,
    // The same three times: the window comes back where the player left it each time.
    TrayRoundsKeepItsPlace,
    // The launcher's minimise button (no tray) under a manager that ignores a program's minimise (afterstep): the
    // window stays on the screen, whole, and takes clicks and keys.
    MinimiseIgnored,
    // The tray ends while the launcher is in it: a tray program is killed, a manager with a tray of its own is
    // replaced by `next` or quits. The launcher comes onto the taskbar minimised (or shows, where no manager is
    // left), with no icon of its left on the desktop; the manager restores it from there. `next` replaced in turn
    // by one of its kind leaves it shown.
    TheTrayEnds,
    // i3 tiles what it takes for an application's main window: the launcher's windows float at their own size.
    FloatsAtItsSize,
    // The manager gives way to `next` (its --replace) while the launcher is shown.
    GivesWay,
    // The registration window, opened by the main window's register button, shows the box of a site without a
    // group (a box without owner); `next` replaces the manager: the box stays on top with the keyboard, and the
    // registration window's close button then closes it.
    BoxStaysOnTopThroughAReplace,
    // The launcher minimised onto the taskbar stays minimised while `next` replaces the manager, as another
    // program's window does; the new manager restores it.
    StaysMinimisedThroughAReplace,
    // The player goes to another desktop, where the manager hides the launcher's windows as iconic ones (bspwm),
    // and comes back: a launcher that minimises into the tray took no minimise, and is there as it was.
    ToAnotherDesktopAndBack,
    // The player works in another program (a click in its window, which it records as its user time); a second
    // start, from a panel that gives it the time of the player's click there, brings the launcher to the front with
    // the keyboard.
    SecondStartOverAnotherProgram,
    // The player went on to another desktop; a second start brings the launcher there, with the keyboard, and the
    // player stays where they are.
    SecondStartFromAnotherDesktop,
    // xmonad keeps the launcher on its workspace: switched to another one (Alt+2) the launcher is gone from the
    // screen, switched back (Alt+1) it is there again.
    StaysOnItsWorkspace,
    // The launcher's own minimise button (no tray) minimises it into twm's icon manager, and a click on its entry
    // there restores it.
    MinimisedToTheIconManager,
    // The manager quits while the launcher shows: the launcher places its windows itself again.
    TheManagerQuits,
    // The manager quits and `next` starts after it (twm can replace no manager): the new manager gets the windows.
    AnotherManagerStarts,
    // The same after the manager crashed (is killed): its check window's name and its list of the hints it supports
    // stay on the root window beside the new manager, which supports none of them.
    AnotherManagerStartsAfterACrash,
    // Another program's window covers the launcher; the player brings it forward by the manager's Alt+Tab (Alt held
    // while Tab goes to it in the manager's window list), or by a pager's click: the whole window shows again.
    RaisedByAltTab,
    RaisedByAPager,
    // The manager moves the launcher as the player asks it, by the title bar of the frame it puts around it, or
    // where it puts none by a drag with Alt held (openbox); then the player drags it on by its caption, the
    // launcher's own move.
    MovedByTheManager,
    // A compositor that draws shadows (picom) runs beside the manager, started before the launcher: it draws none
    // around the launcher's windows, which draw their own. The screen outside them shows the desktop as it was
    // before the launcher came, with nothing of a shadow around their rectangles nor left behind where they were:
    // at the start, after a drag by the caption, after the manager's minimise and restore, and with the
    // registration window (and the box over it) open.
    OnlyItsOwnShadow,
    // The registration window, opened by the main window's register button, shows the box of a site without a group:
    // the box stands over the registration window, which stands over the main window, in the stacking of the
    // top-level windows (the managers' frames); a click on the main window, which the registration window's run has
    // disabled (a manager without an owner's order raises it over both), brings the box to the front: the manager
    // and the launcher settle at once (the stacking and the keyboard change at most twice in the 3 s after), the
    // box stands above both windows, Return answers it wherever the manager left the keyboard, and the letters
    // typed then appear in the registration window's first field, 账号.
    BoxOverTheRegistrationWindow,
    // twm gives the keyboard to the window under the pointer: with the pointer resting on the main window, the
    // version box opened by its hot key and closed by Return leaves the keyboard with the tree, which had it.
    KeyboardBackAfterAHotKeyBox,
    // twm gives the keyboard to the window under the pointer, which rests on the main window from the start: once the
    // start's progress window has gone, the launcher has the keyboard and its hot key (Ctrl+Alt+Shift+I) shows the
    // version box.
    HotKeyOnceTheProgressGoes,
    // notion tiles the launcher in a frame of its own (cut to the tile), then shows it whole in full screen (Super+Q),
    // then in its tile again, telling the launcher nothing of where it put it: each time a click on the server's
    // row picks it, where the manager shows it.
    ClicksInItsTileAndFullScreen,
    // Watched from the start as often as the test can look: the main window shows with its caption band drawn
    // from the first look after its map, and its web view is never a plain white square while its introduction
    // page loads (the site holds the page back meanwhile).
    PaintedFromTheFirstLook,
    // Watched as the manager restores the launcher under picom: every look that shows it shows its whole picture.
    RestoredWholeAtOnce,
    // Watched as picom starts under the running launcher (it draws for blending from then on): every look shows its
    // whole picture.
    WholeAsACompositorStarts,
};

struct DesktopRound {
    const char* name;
    WindowManagerKind manager;
    Tray tray;
    Round round;
    std::optional<WindowManagerKind> next; // the manager that takes the screen over
    std::optional<CompositorKind> compositor = std::nullopt; // started before the launcher
    bool compositorLater = false; // the compositor is started by the round, under the running launcher
};
void PrintTo(const DesktopRound& round, std::ostream* out) {
    *out << round.name;
}

// i3 and spectrwm have no minimised state: no rounds of the taskbar's minimise there (spectrwm tiles what it takes
// for an application's main window, as i3 does). Fluxbox has no way to replace another manager, nor can another take
// over from it: its tray ends by its quitting. xmonad and twm keep no taskbar list (EWMH): twm lists minimised
// windows in its icon manager; xmonad replaces only a manager that owns WM_S0, twm none. Xfwm4's compositor takes
// over no windows (it ends on an X error when windows are there as it starts): it only starts before the launcher.
const DesktopRound kRounds[] = {
    {"openbox_minimise", WindowManagerKind::Openbox, Tray::NoTray, Round::MinimisedByTheManager, {}},
    {"openbox_trayer", WindowManagerKind::Openbox, Tray::Trayer, Round::InAndOutOfTheTray, {}},
    {"openbox_trayer_killed", WindowManagerKind::Openbox, Tray::Trayer, Round::TheTrayEnds, {}},
    {"openbox_box_through_openbox", WindowManagerKind::Openbox, Tray::NoTray, Round::BoxStaysOnTopThroughAReplace,
     WindowManagerKind::Openbox},
    {"openbox_minimised_through_openbox", WindowManagerKind::Openbox, Tray::NoTray,
     Round::StaysMinimisedThroughAReplace, WindowManagerKind::Openbox},
    {"xfwm4_minimise", WindowManagerKind::Xfwm4, Tray::NoTray, Round::MinimisedByTheManager, {}},
    {"xfwm4_xfce_panel", WindowManagerKind::Xfwm4, Tray::XfcePanel, Round::InAndOutOfTheTray, {}},
    {"xfwm4_box_through_xfwm4", WindowManagerKind::Xfwm4, Tray::NoTray, Round::BoxStaysOnTopThroughAReplace,
     WindowManagerKind::Xfwm4},
    {"xfwm4_compositing_minimise", WindowManagerKind::Xfwm4Compositing, Tray::NoTray, Round::MinimisedByTheManager, {}},
    {"metacity_minimise", WindowManagerKind::Metacity, Tray::NoTray, Round::MinimisedByTheManager, {}},
    {"metacity_trayer", WindowManagerKind::Metacity, Tray::Trayer, Round::InAndOutOfTheTray, {}},
    {"icewm_minimise", WindowManagerKind::IceWM, Tray::NoTray, Round::MinimisedByTheManager, {}},
    {"icewm_tray", WindowManagerKind::IceWM, Tray::Own, Round::InAndOutOfTheTray, {}},
    {"icewm_tray_replaced_by_metacity", WindowManagerKind::IceWM, Tray::Own, Round::TheTrayEnds,
     WindowManagerKind::Metacity},
    {"icewm_tray_replaced_by_xfwm4", WindowManagerKind::IceWM, Tray::Own, Round::TheTrayEnds, WindowManagerKind::Xfwm4},
    {"fluxbox_minimise", WindowManagerKind::Fluxbox, Tray::NoTray, Round::MinimisedByTheManager, {}},
    {"fluxbox_tray", WindowManagerKind::Fluxbox, Tray::Own, Round::InAndOutOfTheTray, {}},
    {"fluxbox_tray_quits", WindowManagerKind::Fluxbox, Tray::Own, Round::TheTrayEnds, {}},
    {"i3_floats", WindowManagerKind::I3, Tray::NoTray, Round::FloatsAtItsSize, {}},
    {"i3_bar_tray", WindowManagerKind::I3, Tray::Own, Round::InAndOutOfTheTray, {}},
    {"i3_gives_way_to_icewm", WindowManagerKind::I3, Tray::NoTray, Round::GivesWay, WindowManagerKind::IceWM},
    {"bspwm_trayer_desktop_switch", WindowManagerKind::Bspwm, Tray::Trayer, Round::ToAnotherDesktopAndBack, {}},
    {"xfwm4_second_start_over_another_program",
     WindowManagerKind::Xfwm4,
     Tray::NoTray,
     Round::SecondStartOverAnotherProgram,
     {}},
    {"awesome_second_start_from_another_desktop",
     WindowManagerKind::Awesome,
     Tray::NoTray,
     Round::SecondStartFromAnotherDesktop,
     {}},
    {"xmonad_workspaces", WindowManagerKind::Xmonad, Tray::NoTray, Round::StaysOnItsWorkspace, {}},
    {"openbox_gives_way_to_xmonad", WindowManagerKind::Openbox, Tray::NoTray, Round::GivesWay,
     WindowManagerKind::Xmonad},
    {"twm_icon_manager", WindowManagerKind::Twm, Tray::NoTray, Round::MinimisedToTheIconManager, {}},
    {"twm_quits", WindowManagerKind::Twm, Tray::NoTray, Round::TheManagerQuits, {}},
    {"openbox_quits_twm_starts", WindowManagerKind::Openbox, Tray::NoTray, Round::AnotherManagerStarts,
     WindowManagerKind::Twm},
    {"openbox_killed_twm_starts", WindowManagerKind::Openbox, Tray::NoTray, Round::AnotherManagerStartsAfterACrash,
     WindowManagerKind::Twm},
    {"icewm_alt_tab", WindowManagerKind::IceWM, Tray::NoTray, Round::RaisedByAltTab, {}},
    {"metacity_pager_raise", WindowManagerKind::Metacity, Tray::NoTray, Round::RaisedByAPager, {}},
    {"jwm_pager_raise", WindowManagerKind::Jwm, Tray::NoTray, Round::RaisedByAPager, {}},
    {"fvwm_title_bar_drag", WindowManagerKind::Fvwm, Tray::NoTray, Round::MovedByTheManager, {}},
    {"openbox_alt_drag", WindowManagerKind::Openbox, Tray::NoTray, Round::MovedByTheManager, {}},
    {"pekwm_minimise", WindowManagerKind::Pekwm, Tray::NoTray, Round::MinimisedByTheManager, {}},
    {"fvwm_minimise", WindowManagerKind::Fvwm, Tray::NoTray, Round::MinimisedByTheManager, {}},
    {"cwm_minimise", WindowManagerKind::Cwm, Tray::NoTray, Round::MinimisedByTheManager, {}},
    {"jwm_minimise", WindowManagerKind::Jwm, Tray::NoTray, Round::MinimisedByTheManager, {}},
    {"spectrwm_floats", WindowManagerKind::Spectrwm, Tray::NoTray, Round::FloatsAtItsSize, {}},
    {"openbox_picom_shadows",
     WindowManagerKind::Openbox,
     Tray::NoTray,
     Round::OnlyItsOwnShadow,
     {},
     CompositorKind::PicomShadows},
    {"openbox_picom_sample_configuration",
     WindowManagerKind::Openbox,
     Tray::NoTray,
     Round::OnlyItsOwnShadow,
     {},
     CompositorKind::PicomSample},
    {"notion_tile_and_full_screen", WindowManagerKind::Notion, Tray::NoTray, Round::ClicksInItsTileAndFullScreen, {}},
    {"awesome_tray_rounds", WindowManagerKind::Awesome, Tray::Own, Round::TrayRoundsKeepItsPlace, {}},
    {"afterstep_minimise_ignored", WindowManagerKind::Afterstep, Tray::NoTray, Round::MinimiseIgnored, {}},
    {"openbox_painted_from_the_first_look", WindowManagerKind::Openbox, Tray::NoTray, Round::PaintedFromTheFirstLook, {}},
    {"openbox_picom_restored_whole_at_once",
     WindowManagerKind::Openbox,
     Tray::NoTray,
     Round::RestoredWholeAtOnce,
     {},
     CompositorKind::PicomShadows},
    {"openbox_whole_as_picom_starts",
     WindowManagerKind::Openbox,
     Tray::NoTray,
     Round::WholeAsACompositorStarts,
     {},
     CompositorKind::PicomShadows,
     true},
    {"pekwm_box_over_the_registration_window",
     WindowManagerKind::Pekwm,
     Tray::NoTray,
     Round::BoxOverTheRegistrationWindow,
     {}},
    {"openbox_box_over_the_registration_window",
     WindowManagerKind::Openbox,
     Tray::NoTray,
     Round::BoxOverTheRegistrationWindow,
     {}},
    {"raise_on_click_box_over_the_registration_window",
     WindowManagerKind::RaisesOnClick,
     Tray::NoTray,
     Round::BoxOverTheRegistrationWindow,
     {}},
    {"i3_box_over_the_registration_window", WindowManagerKind::I3, Tray::NoTray, Round::BoxOverTheRegistrationWindow, {}},
    {"twm_box_over_the_registration_window", WindowManagerKind::Twm, Tray::NoTray, Round::BoxOverTheRegistrationWindow, {}},
    {"awesome_box_over_the_registration_window",
     WindowManagerKind::Awesome,
     Tray::NoTray,
     Round::BoxOverTheRegistrationWindow,
     {}},
    {"cwm_box_over_the_registration_window", WindowManagerKind::Cwm, Tray::NoTray, Round::BoxOverTheRegistrationWindow, {}},
    {"xmonad_box_over_the_registration_window",
     WindowManagerKind::Xmonad,
     Tray::NoTray,
     Round::BoxOverTheRegistrationWindow,
     {}},
    {"frames_boxes_box_over_the_registration_window",
     WindowManagerKind::FramesBoxes,
     Tray::NoTray,
     Round::BoxOverTheRegistrationWindow,
     {}},
    {"raise_at_release_box_over_the_registration_window",
     WindowManagerKind::RaisesAtRelease,
     Tray::NoTray,
     Round::BoxOverTheRegistrationWindow,
     {}},
    {"twm_keyboard_back_after_a_hot_key_box",
     WindowManagerKind::Twm,
     Tray::NoTray,
     Round::KeyboardBackAfterAHotKeyBox,
     {}},
    {"twm_hot_key_once_the_progress_goes", WindowManagerKind::Twm, Tray::NoTray, Round::HotKeyOnceTheProgressGoes, {}},
};

// The registration window as it renders headless with a site that names no group: its size, and where its close
// button is from its top left corner; where its account field (账号) is, from the same corner, and the field's
// picture once kTypedAccount is typed into it.
struct RegistrationLayout {
    SIZE size{};
    POINT close{};
    RECT account{};
    std::unique_ptr<gui::Bitmap> typedAccount;
};
constexpr const wchar_t* kTypedAccount = L"abc12";
RegistrationLayout RenderRegistrationWindow() {
    const testsupport::DefaultSkin skin;
    RegisterRegistrationTemplates();
    gui::HeadlessDriver driver(testsupport::kE2EScreen);
    CRegisterBgWnd window;
    window.m_strNeedIdNo = "0";
    window.m_RegisterDlg.startRequest = [](std::unique_ptr<RegisterJob>) { return true; };
    window.Create(CRegisterBgWnd::kTemplateId);
    window.ShowWindow(SW_SHOW);
    driver.PumpUntilIdle();
    RECT place;
    window.GetWindowRect(&place);
    const POINT close = gui::HeadlessDriver::CentreOf(*window.m_RegisterDlg.GetDlgItem(CRegisterWndDlg::kBtnClose));
    CWnd& account = *window.m_RegisterDlg.GetDlgItem(CRegisterWndDlg::kEditAccount);
    RECT field;
    account.GetWindowRect(&field);
    driver.Click(gui::HeadlessDriver::CentreOf(account));
    driver.Type(kTypedAccount);
    driver.PumpUntilIdle();
    RegistrationLayout layout;
    layout.size = {place.Width(), place.Height()};
    layout.close = {close.x - place.left, close.y - place.top};
    layout.account = MakeRect(field.left - place.left, field.top - place.top, field.Width(), field.Height());
    layout.typedAccount = testsupport::Crop(*driver.Screenshot(), field);
    return layout;
}

// The box the registration window shows over itself, without an owner, when the site names no group.
testsupport::RenderedBox RenderNoGroupBox() {
    const std::wstring text = [] {
        const testsupport::DefaultSkin skin; // with the text table
        return std::wstring(GetLangText(22));
    }();
    return testsupport::RenderMsgBox(std::wstring(kApplicationTitle) + L"\r\n" + text, RECT{});
}

// A list with the site's registration in a window of the launcher that names no register page: the register
// button opens the window without a group, and the window its box.
testsupport::ServerListBuilder ListWithRegistrationWindow(const testsupport::RegistrationServer& server) {
    testsupport::ServerListBuilder list = testsupport::OneServerList();
    list.Option("usewndregister", server.Address()).Option("needidno", "0");
    return list;
}

class PlayerDesktopsE2E : public testsupport::LauncherE2E, public ::testing::WithParamInterface<DesktopRound> {
protected:
    void SetUp() override {
        const DesktopRound& round = GetParam();
        for (const WindowManagerKind kind : {round.manager, round.next.value_or(round.manager)})
            if (!TestWindowManager::Installed(kind))
                GTEST_SKIP() << testsupport::NameOf(kind) << " is not installed (package "
                             << testsupport::PackageOf(kind) << ")";
        if (const std::optional<TrayProgramKind> program = TrayProgram();
            program && !TestTrayProgram::Installed(*program))
            GTEST_SKIP() << testsupport::NameOf(*program) << " is not installed (package "
                         << testsupport::PackageOf(*program) << ")";
        if (round.compositor && !TestCompositor::Installed(*round.compositor))
            GTEST_SKIP() << testsupport::NameOf(*round.compositor) << " is not installed (package "
                         << testsupport::PackageOf(*round.compositor) << ")";
        LauncherE2E::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        manager = std::make_unique<TestWindowManager>(xvfb->Display(), round.manager);
        ASSERT_TRUE(manager->Running()) << testsupport::NameOf(round.manager) << " did not start\n"
                                        << manager->Output();
        if (const std::optional<TrayProgramKind> program = TrayProgram()) {
            trayProgram = std::make_unique<TestTrayProgram>(xvfb->Display(), *program);
            ASSERT_TRUE(trayProgram->Running()) << testsupport::NameOf(*program) << " did not start\n"
                                                << trayProgram->Output();
        } else if (round.tray == Tray::Own) {
            ASSERT_TRUE(WaitUntil([&] { return testsupport::TrayOwner(display) != 0; }))
                << testsupport::NameOf(round.manager) << " has no tray up\n"
                << manager->Output();
        }
        // The desktop a compositor paints, before it starts: the same colour before and after.
        if (round.compositor || round.round == Round::PaintedFromTheFirstLook)
            desktop = PlainDesktop();
        if (round.compositor && !round.compositorLater) {
            compositor = std::make_unique<TestCompositor>(xvfb->Display(), *round.compositor);
            ASSERT_TRUE(compositor->Running()) << testsupport::NameOf(*round.compositor) << " did not start\n"
                                               << compositor->Output();
        }
    }

    std::optional<TrayProgramKind> TrayProgram() const {
        switch (GetParam().tray) {
        case Tray::Trayer:
            return TrayProgramKind::Trayer;
        case Tray::XfcePanel:
            return TrayProgramKind::XfcePanel;
        default:
            return std::nullopt;
        }
    }
    std::string Name(const std::string& step) const {
        return std::string("e2e_desktops_") + GetParam().name + "_" + step;
    }
    // What tells why a step failed: the launcher's output and log, and what the desktop's programs wrote.
    std::string Story() {
        std::string story = "the manager lists " + Titles() + "\n" + Output() + Log();
        // The end of what they wrote: fluxbox starts with a line for each setting it did not find.
        const auto tail = [](const std::string& text) {
            return text.substr(text.size() > 2000 ? text.size() - 2000 : 0);
        };
        for (const TestWindowManager* one : {manager.get(), replacing.get()})
            if (one)
                story += "\n" + std::string(testsupport::NameOf(one->Kind())) + ": " + tail(one->Output());
        if (trayProgram)
            story += "\ntray: " + tail(trayProgram->Output());
        if (compositor)
            story += "\ncompositor: " + tail(compositor->Output());
        return story;
    }

    // The start every round makes: the main window whole at its place, managed, listed by the manager with one
    // entry in the taskbar where it keeps a list, and the tree taking a click and keys (it ends with the server's
    // group picked).
    void Start(bool minimiseToTray, std::optional<testsupport::ServerListBuilder> list = std::nullopt) {
        ASSERT_NO_FATAL_FAILURE(StartWithList(headless, minimiseToTray, std::move(list)));
        ASSERT_TRUE(ShowsWhole(headless, Name("start"))) << WhereItStands() << Story();
        EXPECT_TRUE(WaitUntil([&] { return ManagedAtItsPlace() == true; }))
            << "the launcher's windows are not all managed; " << Story();
        if (TestWindowManager::Ewmh(manager->Kind())) {
            ASSERT_TRUE(WaitUntil([&] { return (frame = Frame()) != 0 && MainDialog() != 0; })) << Story();
            EXPECT_TRUE(WaitUntil([&] { return TaskEntries() == 1; }, std::chrono::seconds(10)))
                << TaskEntries() << " task entries at the start; " << Story();
        }
        ASSERT_NO_FATAL_FAILURE(KeyboardToTheTree(headless));
    }
    // The manager running now: the one that took over, else the first.
    WindowManagerKind RunningKind() const { return replacing ? replacing->Kind() : manager->Kind(); }
    // Whether the windows at the main window's place are managed: a manager has given the launcher's window (the
    // window at the place, or the one in the frame there) its WM_STATE; false when none is, as the launcher's
    // override-redirect windows are not; none when they are not alike or none stands there.
    std::optional<bool> ManagedAtItsPlace() {
        const testsupport::XErrorsIgnored ignored; // a window may go while it is looked at
        // The window or one in it (a frame holds the client, with the frame's decorations around it).
        const std::function<bool(Window, int)> hasState = [&](Window window, int depth) {
            if (WmState(window) != -1)
                return true;
            Window root = 0, parent = 0;
            Window* children = nullptr;
            unsigned count = 0;
            if (depth == 0 || !XQueryTree(display, window, &root, &parent, &children, &count))
                return false;
            const std::vector<Window> inside(children, children + count);
            if (children)
                XFree(children);
            return std::any_of(inside.begin(), inside.end(), [&](Window child) { return hasState(child, depth - 1); });
        };
        std::optional<bool> alike;
        for (unsigned long window : XWindowsAt(headless.window)) {
            const bool managed = hasState(window, 3);
            if (alike && *alike != managed)
                return std::nullopt;
            alike = managed;
        }
        return alike;
    }
    // Waits up to 10 s until the launcher has reported more changes of window manager than `seen`.
    bool ChangeSeenSince(size_t seen) {
        return WaitUntil([&] { return ManagerChangesSeen() > seen; }, std::chrono::seconds(10));
    }
    // Back again: whole at its place, the keys reaching the tree (Down picks the server, Up its group again), and
    // one entry in the taskbar (where a manager runs to list it).
    void BackWhole(const std::string& step, bool managed = true) {
        EXPECT_TRUE(ShowsWhole(headless, Name(step))) << WhereItStands() << Story();
        // The keyboard comes back to the main window, which a player sees before the next key: the manager may give
        // it a moment after the window shows again.
        EXPECT_TRUE(WaitUntil([&] { return KeyboardPlace() == headless.window; }, std::chrono::seconds(10)))
            << "the keyboard is on " << FocusTold() << "; " << Story();
        testsupport::TypeKeys(display, {}, XK_Down);
        EXPECT_TRUE(TreeShows(headless, *headless.serverPicked, Name(step + "_down")))
            << "the keyboard is on " << FocusTold() << "; " << Story();
        testsupport::TypeKeys(display, {}, XK_Up);
        EXPECT_TRUE(TreeShows(headless, *headless.groupPicked, Name(step + "_up")))
            << "the keyboard is on " << FocusTold() << "; " << Story();
        if (managed && TestWindowManager::Ewmh(RunningKind())) {
            EXPECT_TRUE(WaitUntil([&] { return TaskEntries() == 1; }, std::chrono::seconds(10)))
                << TaskEntries() << " task entries after " << step << "; " << Story();
        }
    }
    // The manager restores the frame, as a pager's click does (_NET_ACTIVE_WINDOW from a pager).
    void RestoreByTheManager() {
        testsupport::AskWindowManager(display, Frame(), "_NET_ACTIVE_WINDOW", {2, CurrentTime, 0});
    }
    // The launcher's own minimise button sends it into the tray: its icon docked there, its windows gone from the
    // screen and from the taskbar.
    void IntoTheTray() {
        testsupport::ClickAt(display, headless.minimise);
        ASSERT_TRUE(WaitUntil([&] { return testsupport::DockedIcons(display, launcher).size() == 1; },
                              std::chrono::seconds(10)))
            << "no icon docked in the tray; " << Story();
        ASSERT_TRUE(WaitUntilGone(headless.window)) << Story();
        EXPECT_TRUE(WaitUntil([&] { return TaskEntries() == 0; }, std::chrono::seconds(10)))
            << TaskEntries() << " task entries while in the tray; " << Story();
        SaveScreen(Name("in_the_tray.png"));
    }
    // Starts `next` in place of the manager (its --replace) and waits until the launcher has seen the change.
    void ReplaceTheManager() {
        const WindowManagerKind next = *GetParam().next;
        const size_t seen = ManagerChangesSeen();
        const unsigned long listedBefore = Frame();
        replacing = std::make_unique<TestWindowManager>(xvfb->Display(), next, /*replace=*/true);
        ASSERT_TRUE(replacing->Running()) << testsupport::NameOf(next) << " did not take over\n" << Story();
        manager->Reap();
        EXPECT_TRUE(ChangeSeenSince(seen)) << Story();
        // The launcher makes its windows anew for the new manager: the round goes on with those, once it lists them.
        if (listedBefore && TestWindowManager::Ewmh(next)) {
            EXPECT_TRUE(WaitUntil(
                [&] {
                    const unsigned long listed = Frame();
                    return listed != 0 && listed != listedBefore;
                },
                std::chrono::seconds(10)))
                << "the new manager does not list the launcher's new windows; " << Story();
        }
    }
    // A window's own place on the screen.
    RECT PlaceOf(unsigned long window) { return testsupport::PlaceOnScreen(display, window); }
    // The root window's child that holds `window` (the manager's frame around it), and its place.
    RECT FramePlace(unsigned long window) {
        const Window root = DefaultRootWindow(display);
        Window top = window;
        for (;;) {
            Window rootReturn = 0, parent = 0;
            Window* children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(display, top, &rootReturn, &parent, &children, &count))
                return {};
            if (children)
                XFree(children);
            if (parent == root || parent == None)
                break;
            top = parent;
        }
        XWindowAttributes attributes;
        return XGetWindowAttributes(display, top, &attributes)
                   ? MakeRect(attributes.x, attributes.y, attributes.width, attributes.height)
                   : RECT{};
    }

    // Where the manager's frames around the launcher's frame and main window stand, against the launcher's place.
    std::string WhereItStands() {
        const auto text = [](const RECT& place) {
            return std::to_string(place.left) + "," + std::to_string(place.top) + " " + std::to_string(place.Width()) +
                   "x" + std::to_string(place.Height());
        };
        return "the launcher's place " + text(headless.window) + ", its frame's " + text(FramePlace(Frame())) +
               ", its main window's " + text(FramePlace(MainDialog())) + "; ";
    }

    // The player goes to a desktop, as a pager's click asks the manager (_NET_CURRENT_DESKTOP).
    void ToDesktop(long desktop) {
        const Window root = DefaultRootWindow(display);
        testsupport::AskWindowManager(display, root, "_NET_CURRENT_DESKTOP", {desktop, CurrentTime});
        ASSERT_TRUE(WaitUntil([&] { return CurrentDesktop() == desktop; }, std::chrono::seconds(10)))
            << "the manager stays on desktop " << CurrentDesktop() << "; " << Story();
    }
    long CurrentDesktop() {
        const auto current = Longs(DefaultRootWindow(display), "_NET_CURRENT_DESKTOP", XA_CARDINAL);
        return current.empty() ? -1 : static_cast<long>(current[0]);
    }
    long DesktopOf(unsigned long window) {
        const auto desktop = Longs(window, "_NET_WM_DESKTOP", XA_CARDINAL);
        return desktop.empty() ? -1 : static_cast<long>(desktop[0]);
    }

    void MinimisedByTheManager();
    void InAndOutOfTheTray();
    void TrayRoundsKeepItsPlace();
    void MinimiseIgnored();
    void TheTrayEnds();
    void FloatsAtItsSize();
    void GivesWay();
    void BoxStaysOnTopThroughAReplace();
    void StaysMinimisedThroughAReplace();
    void ToAnotherDesktopAndBack();
    void SecondStartOverAnotherProgram();
    void SecondStartFromAnotherDesktop();
    void StaysOnItsWorkspace();
    void MinimisedToTheIconManager();
    void TheManagerQuits();
    void AnotherManagerStarts(bool crashed);
    void RaisedOverAnotherProgram(bool byAltTab);
    void MovedByTheManager();
    void OnlyItsOwnShadow();

    // The screen just outside the launcher's windows at `places` shows the desktop as it was before the launcher
    // came: no compositor's shadow around a window's rectangle. Waited for (a compositor may fade a window in); a
    // failure of the test when it never does.
    bool NothingAround(const std::vector<RECT>& places, const std::string& step) {
        // The band just outside the windows, where a compositor draws a window's shadow (picom's reaches about
        // 16 pixels out).
        constexpr int kBand = 48;
        const auto within = [](const RECT& place, POINT point, int margin) {
            return point.x >= place.left - margin && point.x < place.right + margin && point.y >= place.top - margin &&
                   point.y < place.bottom + margin;
        };
        std::vector<POINT> outside;
        for (int y = 0; y < desktop->Height(); ++y)
            for (int x = 0; x < desktop->Width(); ++x) {
                const POINT point{x, y};
                const auto in = [&](int margin) {
                    return std::any_of(places.begin(), places.end(),
                                       [&](const RECT& place) { return within(place, point, margin); });
                };
                if (!in(0) && in(kBand))
                    outside.push_back(point);
            }
        return WaitForScreen(Name(step + "_around.png"), [&](const gui::Bitmap& screen, std::string& found) {
            const double share = testsupport::DifferingShareAt(screen, *desktop, outside);
            found =
                "a share of " + std::to_string(share) + " of the desktop just outside the launcher's windows differs";
            return share == 0;
        });
    }
    void ClicksInItsTileAndFullScreen();
    void PaintedFromTheFirstLook();
    void RestoredWholeAtOnce();
    void WholeAsACompositorStarts();

    // What the watched looks judge (ScreenWatch), on every third pixel each way, so that the watch looks again soon.
    // The share of the points of `area` (in the window's coordinates) where a look and `expected` differ by more than
    // a little (font rendering).
    static double SampledShare(const gui::Bitmap& look, const gui::Bitmap& expected, const RECT& area,
                               int screenOffsetX = 0, int screenOffsetY = 0) {
        constexpr int kStep = 3;
        int points = 0, differing = 0;
        for (int y = area.top; y < area.bottom; y += kStep)
            for (int x = area.left; x < area.right; x += kStep, ++points)
                differing += testsupport::NearColour(look.Row(y)[x],
                                                     expected.Row(y + screenOffsetY)[x + screenOffsetX], 48)
                                 ? 0
                                 : 1;
        return points ? static_cast<double>(differing) / points : 1.0;
    }
    // The window's body: all but its soft edge.
    RECT Body() const {
        constexpr int kEdge = 24;
        return MakeRect(kEdge, kEdge, headless.window.Width() - 2 * kEdge, headless.window.Height() - 2 * kEdge);
    }
    // A look of the main window's place shows the launcher when more than a little of it is not the plain desktop.
    bool ShowsTheLauncher(const gui::Bitmap& look, std::string& why) const {
        const double share = SampledShare(look, *desktop, Body(), headless.window.left, headless.window.top);
        why = "a share of " + std::to_string(share) + " differs from the desktop";
        return share > 0.05;
    }
    // The look's `area` (in the window's coordinates) against the headless picture's, within `tolerance`.
    bool Matches(const gui::Bitmap& look, const RECT& area, double tolerance, const std::string& what,
                 std::string& why) const {
        const double share = SampledShare(look, *headless.picture, area);
        why = what + ": a share of " + std::to_string(share) + " differs from its headless picture";
        return share <= tolerance;
    }
    // The whole window as it renders headless (its soft edge left out).
    bool WholePicture(const gui::Bitmap& look, std::string& why) const {
        return Matches(look, Body(), 0.02, "the window", why);
    }
    // Where the window's caption band is: the body's top rows, with its title and its minimise and close buttons.
    RECT CaptionBand() const {
        const RECT body = Body();
        return MakeRect(body.left, body.top, body.Width(), 34);
    }
    // Whether the web view's place in the look is mostly plain white.
    bool WebViewWhite(const gui::Bitmap& look, std::string& why) const {
        const RECT view = MakeRect(headless.intro.left - headless.window.left, headless.intro.top - headless.window.top,
                                   headless.intro.Width(), headless.intro.Height());
        int white = 0;
        int points = 0;
        for (int y = view.top; y < view.bottom; y += 3)
            for (int x = view.left; x < view.right; x += 3, ++points)
                white += testsupport::NearColour(look.Row(y)[x], 0xFFFFFF, 16) ? 1 : 0;
        const double share = points ? static_cast<double>(white) / points : 0.0;
        why = "the web view is white at a share of " + std::to_string(share);
        return share > 0.5;
    }
    // Keeps the watch's first failed look and its first look of the window; true when no look failed and some showed
    // the window.
    bool WatchPassed(testsupport::ScreenWatch& watch, const std::string& step) {
        std::string why;
        int number = 0;
        if (auto first = watch.FirstShown())
            Save(*first, Name(step + "_first_look.png"));
        const auto failed = watch.Failed(&why, &number);
        if (failed)
            Save(*failed, Name(step + "_failed_look.png"));
        EXPECT_GT(watch.Shown(), 0) << step << ": no look of " << watch.Looks() << " showed the launcher";
        EXPECT_EQ(failed, nullptr) << step << ": look " << number << " of " << watch.Shown()
                                   << " that showed the launcher failed: " << why;
        return watch.Shown() > 0 && !failed;
    }
    void BoxOverTheRegistrationWindow();
    void KeyboardBackAfterAHotKeyBox();
    void HotKeyOnceTheProgressGoes();

    // The place of the launcher's window the player sees at `point`: the window in the top-most shown top-level
    // window there (a manager's frame, or the window itself); empty when none of the launcher's shows there.
    RECT TopWindowAt(POINT point) {
        const testsupport::XErrorsIgnored ignored; // a window may go while it is looked at
        const auto shown = testsupport::ShownTopLevels(display);
        for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
            const RECT& place = it->place;
            if (point.x < place.left || point.x >= place.right || point.y < place.top || point.y >= place.bottom)
                continue;
            const unsigned long client = ClientIn(it->window);
            return client ? testsupport::PlaceOnScreen(display, client) : place;
        }
        return {};
    }

    // Where the launcher's window at `place` stands in the stacking of the shown top-level windows (the higher, the
    // nearer the top); -1 when none stands there.
    long StackingIndexAt(const RECT& place) {
        const testsupport::XErrorsIgnored ignored; // a window may go while it is looked at
        const auto shown = testsupport::ShownTopLevels(display);
        const std::vector<unsigned long> at = XWindowsAt(place);
        long index = -1;
        for (size_t i = 0; i < shown.size(); ++i)
            if (std::find(at.begin(), at.end(), shown[i].window) != at.end())
                index = static_cast<long>(i);
        return index;
    }
    // The stacking of the windows at `places` and the window with the keyboard, as text: the places' numbers from
    // the bottom up, then the keyboard's window.
    std::string State(const std::vector<RECT>& places) {
        std::vector<std::pair<long, size_t>> order;
        for (size_t i = 0; i < places.size(); ++i)
            order.emplace_back(StackingIndexAt(places[i]), i);
        std::sort(order.begin(), order.end());
        std::string state;
        for (const auto& [index, number] : order)
            state += index < 0 ? "-" : std::to_string(number);
        return state + " keyboard " + std::to_string(Focus());
    }
    // The states (State) the desktop settles in for `span`, looked at as often as the test can: each that holds for
    // 50 ms, once, in their order. The steps of one exchange (a manager that raises one window after the other, the
    // keyboard given before the raise it asked for is done) pass quicker; the turns of a fight do not.
    std::vector<std::string> StatesWatched(const std::vector<RECT>& places, std::chrono::milliseconds span) {
        constexpr auto kHeld = std::chrono::milliseconds(50);
        std::vector<std::string> settled;
        std::string current;
        auto since = std::chrono::steady_clock::now();
        const auto end = since + span;
        for (auto at = since; at < end; at = std::chrono::steady_clock::now()) {
            std::string now = State(places);
            if (now != current) {
                current = std::move(now);
                since = at;
            } else if (at - since >= kHeld && (settled.empty() || settled.back() != current)) {
                settled.push_back(current);
            }
        }
        return settled;
    }

    testsupport::HeadlessMainWindow headless;
    unsigned long frame = 0;
    std::unique_ptr<TestTrayProgram> trayProgram;
    std::unique_ptr<TestWindowManager> replacing;
    std::unique_ptr<gui::Bitmap> desktop; // the screen before the compositor and the launcher came
    std::unique_ptr<TestCompositor> compositor;
};

void PlayerDesktopsE2E::MinimisedByTheManager() {
    ASSERT_NO_FATAL_FAILURE(Start(false));
    ASSERT_NO_FATAL_FAILURE(MinimiseByTheManager());
    EXPECT_TRUE(WaitUntil([&] { return WmState(frame) == IconicState; }, std::chrono::seconds(10))) << Story();
    ASSERT_TRUE(WaitUntilGone(headless.window)) << Story();
    RestoreByTheManager();
    BackWhole("restored");
}

void PlayerDesktopsE2E::InAndOutOfTheTray() {
    ASSERT_NO_FATAL_FAILURE(Start(true));
    ASSERT_NO_FATAL_FAILURE(IntoTheTray());
    const std::vector<unsigned long> icons = testsupport::DockedIcons(display, launcher);
    ASSERT_EQ(icons.size(), 1u);
    testsupport::ClickAt(display, testsupport::CentreOnScreen(display, icons[0]));
    BackWhole("from_the_tray");
}

void PlayerDesktopsE2E::TrayRoundsKeepItsPlace() {
    ASSERT_NO_FATAL_FAILURE(Start(true));
    for (int round = 1; round <= 3; ++round) {
        const std::string step = "tray_round_" + std::to_string(round);
        SCOPED_TRACE(step);
        ASSERT_NO_FATAL_FAILURE(IntoTheTray());
        const std::vector<unsigned long> icons = testsupport::DockedIcons(display, launcher);
        ASSERT_EQ(icons.size(), 1u);
        testsupport::ClickAt(display, testsupport::CentreOnScreen(display, icons[0]));
        ASSERT_TRUE(
            WaitUntil([&] { return testsupport::DockedIcons(display, launcher).empty(); }, std::chrono::seconds(10)))
            << "the icon stays in the tray; " << Story();
        EXPECT_TRUE(ShowsWhole(headless, Name(step))) << WhereItStands() << Story();
    }
    BackWhole("after_the_tray_rounds");
    EXPECT_EQ(PlaceOf(Frame()), headless.window) << WhereItStands();
}

void PlayerDesktopsE2E::MinimiseIgnored() {
    ASSERT_NO_FATAL_FAILURE(Start(false));
    testsupport::ClickAt(display, headless.minimise);
    // The manager says nothing and leaves the window shown: the launcher shows it again.
    EXPECT_TRUE(WaitUntil(
        [&] { return Output().find("desktop: the manager keeps a minimised window shown") != std::string::npos; },
        std::chrono::seconds(10)))
        << Story();
    SaveScreen(Name("kept_shown.png"));
    EXPECT_EQ(WmState(frame), NormalState) << Story();
    BackWhole("minimise_ignored");
    // A click on the server's row picks it.
    ASSERT_NO_FATAL_FAILURE(KeyboardToTheTree(headless));
}

void PlayerDesktopsE2E::TheTrayEnds() {
    const DesktopRound& round = GetParam();
    ASSERT_NO_FATAL_FAILURE(Start(true));
    ASSERT_NO_FATAL_FAILURE(IntoTheTray());
    bool managerLeft = true;
    if (trayProgram) {
        ASSERT_TRUE(trayProgram->End()) << "the tray program did not end\n" << Story();
    } else if (round.next) {
        ASSERT_NO_FATAL_FAILURE(ReplaceTheManager());
    } else {
        ASSERT_TRUE(manager->Quit()) << Story();
        managerLeft = false;
    }
    if (managerLeft) {
        // On the taskbar, minimised: listed with its frame (new or not) iconic, nothing shown.
        EXPECT_TRUE(WaitUntil(
            [&] {
                const auto clients = Longs(DefaultRootWindow(display), "_NET_CLIENT_LIST", XA_WINDOW);
                return std::find(clients.begin(), clients.end(), Frame()) != clients.end() &&
                       WmState(Frame()) == IconicState;
            },
            std::chrono::seconds(10)))
            << "the launcher is not minimised on the taskbar after its tray ended; " << Story();
        EXPECT_EQ(WindowsAt(headless.window), 0);
    } else {
        EXPECT_TRUE(ShowsWhole(headless, Name("without_a_manager"))) << Story();
    }
    const auto noIconLeft = [&] { return testsupport::IconsLeftOnTheDesktop(display, launcher).empty(); };
    EXPECT_TRUE(WaitUntil(noIconLeft, std::chrono::seconds(10)))
        << testsupport::IconsLeftOnTheDesktop(display, launcher).size() << " icons left on the desktop; " << Story();
    SaveScreen(Name("tray_gone.png"));
    if (managerLeft)
        RestoreByTheManager();
    BackWhole("after_the_tray", managerLeft);
    EXPECT_TRUE(noIconLeft()) << Story();
    // The tray that went is gone for good: a later replace finds the launcher shown, and leaves it so.
    if (replacing && TestWindowManager::CanReplace(replacing->Kind())) {
        manager = std::move(replacing);
        ASSERT_NO_FATAL_FAILURE(ReplaceTheManager());
        BackWhole("after_another_replace");
    }
}

void PlayerDesktopsE2E::FloatsAtItsSize() {
    ASSERT_NO_FATAL_FAILURE(Start(false));
    // The frames the manager put them in are their own size, at the launcher's place.
    EXPECT_TRUE(FramePlace(frame) == headless.window && FramePlace(MainDialog()) == headless.window) << WhereItStands();
    EXPECT_TRUE(LauncherRunning()) << Story();
}

void PlayerDesktopsE2E::GivesWay() {
    ASSERT_NO_FATAL_FAILURE(Start(false));
    ASSERT_NO_FATAL_FAILURE(ReplaceTheManager());
    if (TestWindowManager::Ewmh(RunningKind())) {
        EXPECT_TRUE(WaitUntil([&] { return Frame() != 0 && MainDialog() != 0; }))
            << "the new manager does not list the launcher's windows; " << Story();
    }
    EXPECT_TRUE(WaitUntil([&] { return ManagedAtItsPlace() == true; }))
        << "the new manager does not have the launcher's windows; " << Story();
    BackWhole("after_the_replace");
}

void PlayerDesktopsE2E::BoxStaysOnTopThroughAReplace() {
    const RegistrationLayout registration = RenderRegistrationWindow();
    const testsupport::RenderedBox box = RenderNoGroupBox();
    testsupport::RegistrationServer server("1");
    ASSERT_NO_FATAL_FAILURE(Start(false, ListWithRegistrationWindow(server)));
    testsupport::ClickAt(display, headless.registerButton);
    ASSERT_TRUE(WaitForPicture(*box.picture, {box.area.left, box.area.top}, Name("box"))) << Story();
    // The box is the launcher's window at the box's place (the registration window has the same title); a new
    // manager may have it under another X window.
    const auto boxWindow = [&] {
        const auto clients = LauncherClients();
        const auto at = std::find_if(clients.begin(), clients.end(),
                                     [&](unsigned long client) { return PlaceOf(client) == box.area; });
        return at == clients.end() ? 0ul : *at;
    };
    const auto boxOnTop = [&] {
        const unsigned long shown = boxWindow();
        const auto clients = LauncherClients();
        return shown != 0 && std::all_of(clients.begin(), clients.end(), [&](unsigned long client) {
                   return client == shown || StackingIndex(client) < StackingIndex(shown);
               });
    };
    EXPECT_TRUE(WaitUntil(boxOnTop, std::chrono::seconds(10)))
        << "the box is not on top before the replace; " << Story();
    const std::optional<RECT> registrationPlace = ShownWindow(registration.size);
    ASSERT_TRUE(registrationPlace) << "no registration window shows; " << Story();

    ASSERT_NO_FATAL_FAILURE(ReplaceTheManager());
    EXPECT_TRUE(WaitForPicture(*box.picture, {box.area.left, box.area.top}, Name("box_after_the_replace"))) << Story();
    EXPECT_TRUE(WaitUntil(boxOnTop, std::chrono::seconds(10))) << "the box is not on top after the replace: the stack "
                                                               <<
        [&] {
            std::string stack;
            for (unsigned long client : LauncherClients())
                stack += " " + std::to_string(client) + "@" + std::to_string(StackingIndex(client));
            return stack;
        }() << ", the box " << boxWindow() << "; " << Story();
    const unsigned long shownBox = boxWindow();
    EXPECT_TRUE(shownBox != 0 && EscapeCloses(shownBox))
        << "the keyboard is on " << FocusTold() << ", the box is " << shownBox << "; " << Story();

    // The registration window's close button closes both its windows; the main window is whole again.
    testsupport::ClickAt(
        display, {registrationPlace->left + registration.close.x, registrationPlace->top + registration.close.y});
    EXPECT_TRUE(WaitUntilGone(*registrationPlace)) << "a registration window stays; " << Story();
    EXPECT_TRUE(WaitUntil([&] { return LauncherClients().size() == 1; }, std::chrono::seconds(10))) << Story();
    // The register button has the main window's keyboard now: a click gives it to the tree again.
    EXPECT_TRUE(ShowsWhole(headless, Name("registration_closed"))) << Story();
    ASSERT_NO_FATAL_FAILURE(KeyboardToTheTree(headless));
    EXPECT_TRUE(WaitUntil([&] { return TaskEntries() == 1; }, std::chrono::seconds(10)))
        << TaskEntries() << " task entries after the registration closed; " << Story();
}

void PlayerDesktopsE2E::StaysMinimisedThroughAReplace() {
    ASSERT_NO_FATAL_FAILURE(Start(false));
    // Another program's window minimised beside it: the replace keeps it minimised.
    const unsigned long other = OtherProgramWindow();
    testsupport::AskWindowManager(display, other, "WM_CHANGE_STATE", {IconicState});
    ASSERT_TRUE(WaitUntil([&] { return WmState(other) == IconicState; }, std::chrono::seconds(10)));
    ASSERT_NO_FATAL_FAILURE(MinimiseByTheManager());
    ASSERT_TRUE(WaitUntil([&] { return WmState(frame) == IconicState; }, std::chrono::seconds(10))) << Story();
    ASSERT_TRUE(WaitUntilGone(headless.window)) << Story();

    ASSERT_NO_FATAL_FAILURE(ReplaceTheManager());
    const auto minimised = [&](unsigned long window) {
        const auto clients = Longs(DefaultRootWindow(display), "_NET_CLIENT_LIST", XA_WINDOW);
        return std::find(clients.begin(), clients.end(), window) != clients.end() && WmState(window) == IconicState;
    };
    EXPECT_TRUE(WaitUntil([&] { return minimised(other); }, std::chrono::seconds(10)))
        << "the new manager did not keep another program's window minimised";
    // The launcher's windows may be new ones for the new manager: its frame is looked for again.
    EXPECT_TRUE(WaitUntil([&] { return minimised(Frame()); }, std::chrono::seconds(10)))
        << "the launcher is not minimised after the replace: WM_STATE " << WmState(Frame()) << "; " << Story();
    EXPECT_EQ(WindowsAt(headless.window), 0) << "the launcher shows after the replace";
    SaveScreen(Name("after_the_replace.png"));
    RestoreByTheManager();
    BackWhole("restored");
}

void PlayerDesktopsE2E::ToAnotherDesktopAndBack() {
    ASSERT_NO_FATAL_FAILURE(Start(true));
    ASSERT_NO_FATAL_FAILURE(ToDesktop(1));
    EXPECT_TRUE(WaitUntil([&] { return WmState(frame) == IconicState; }, std::chrono::seconds(10)))
        << "the manager did not hide the launcher as an iconic window; " << Story();
    ASSERT_TRUE(WaitUntilGone(headless.window)) << Story();
    ASSERT_NO_FATAL_FAILURE(ToDesktop(0));
    BackWhole("back_on_its_desktop");
    EXPECT_TRUE(testsupport::DockedIcons(display, launcher).empty()) << "the launcher went into the tray; " << Story();
}

void PlayerDesktopsE2E::SecondStartOverAnotherProgram() {
    ASSERT_NO_FATAL_FAILURE(Start(false));
    // The player clicks in another program: the keyboard goes to it at the click's time (the X server then takes
    // no focus change of an earlier time), which the program notes as its user time.
    const unsigned long other = OtherProgramWindow();
    testsupport::ClickAt(display, testsupport::CentreOnScreen(display, other));
    const unsigned long clicked = testsupport::ServerTime(display, other);
    XSetInputFocus(display, other, RevertToParent, clicked);
    XChangeProperty(display, other, Intern("_NET_WM_USER_TIME"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&clicked), 1);
    XSync(display, False);
    ASSERT_TRUE(WaitUntil([&] { return Focus() == other; }, std::chrono::seconds(10)))
        << "the keyboard is on " << FocusTold() << ", not on the other program's " << other;

    const int status =
        StartSecondLauncher({{"DESKTOP_STARTUP_ID", "panel-1-test-Vudazezore-0_TIME" + std::to_string(clicked)}});
    EXPECT_TRUE(status != -1 && WIFEXITED(status)) << status;
    BackWhole("second_start");
}

void PlayerDesktopsE2E::SecondStartFromAnotherDesktop() {
    ASSERT_NO_FATAL_FAILURE(Start(false));
    ASSERT_NO_FATAL_FAILURE(ToDesktop(1));
    ASSERT_TRUE(WaitUntilGone(headless.window)) << Story();
    const int status = StartSecondLauncher();
    EXPECT_TRUE(status != -1 && WIFEXITED(status)) << status;
    EXPECT_TRUE(WaitUntil([&] { return DesktopOf(Frame()) == 1; }, std::chrono::seconds(10)))
        << "the launcher stays on desktop " << DesktopOf(Frame()) << "; " << Story();
    BackWhole("second_start");
    EXPECT_EQ(CurrentDesktop(), 1) << "the player was taken to the launcher's desktop";
}

void PlayerDesktopsE2E::StaysOnItsWorkspace() {
    ASSERT_NO_FATAL_FAILURE(Start(false));
    testsupport::TypeKeys(display, {XK_Alt_L}, XK_2);
    EXPECT_TRUE(WaitUntilGone(headless.window)) << "the launcher shows on another workspace; " << Story();
    SaveScreen(Name("other_workspace.png"));
    testsupport::TypeKeys(display, {XK_Alt_L}, XK_1);
    BackWhole("workspace_again");
}

void PlayerDesktopsE2E::MinimisedToTheIconManager() {
    ASSERT_NO_FATAL_FAILURE(Start(false));
    // twm lists the launcher's one window: the main window is shown inside its background's.
    std::vector<unsigned long> entries;
    ASSERT_TRUE(WaitUntil([&] { return (entries = testsupport::TwmIconManagerEntries(display)).size() == 1; }))
        << entries.size() << " entries in twm's icon manager; " << Story();
    testsupport::ClickAt(display, headless.minimise);
    ASSERT_TRUE(WaitUntilGone(headless.window)) << Story();
    SaveScreen(Name("minimised.png"));
    testsupport::ClickAt(display, testsupport::CentreOnScreen(display, entries[0]));
    BackWhole("restored");
}

void PlayerDesktopsE2E::TheManagerQuits() {
    ASSERT_NO_FATAL_FAILURE(Start(false));
    const size_t seen = ManagerChangesSeen();
    ASSERT_TRUE(manager->Quit()) << Story();
    EXPECT_TRUE(ChangeSeenSince(seen)) << Story();
    EXPECT_TRUE(WaitUntil([&] { return ManagedAtItsPlace() == false; }))
        << "the launcher does not place its windows itself; " << Story();
    BackWhole("without_a_manager", /*managed=*/false);
}

void PlayerDesktopsE2E::AnotherManagerStarts(bool crashed) {
    ASSERT_NO_FATAL_FAILURE(Start(false));
    size_t seen = ManagerChangesSeen();
    if (crashed) {
        manager->Kill();
    } else {
        ASSERT_TRUE(manager->Quit()) << Story();
    }
    ASSERT_TRUE(ChangeSeenSince(seen)) << Story();
    seen = ManagerChangesSeen();
    const WindowManagerKind next = *GetParam().next;
    replacing = std::make_unique<TestWindowManager>(xvfb->Display(), next);
    ASSERT_TRUE(replacing->Running()) << testsupport::NameOf(next) << " did not start\n" << Story();
    EXPECT_TRUE(ChangeSeenSince(seen)) << Story();
    EXPECT_TRUE(WaitUntil([&] { return ManagedAtItsPlace() == true; }))
        << "the new manager does not have the launcher's windows; " << Story();
    BackWhole("under_the_next_manager");
}

void PlayerDesktopsE2E::RaisedOverAnotherProgram(bool byAltTab) {
    ASSERT_NO_FATAL_FAILURE(Start(false));
    const RECT place = headless.window;
    const unsigned long other =
        OtherProgramWindow(MakeRect(place.left - 40, place.top - 40, place.Width() + 80, place.Height() + 80));
    // The other program's window (white) over the launcher's place: hardly a pixel of the launcher shows.
    ASSERT_TRUE(WaitForScreen(Name("covered"), [&](const gui::Bitmap& screen, std::string& found) {
        const std::unique_ptr<gui::Bitmap> area = testsupport::Crop(screen, place);
        long white = 0;
        for (int y = 0; y < area->Height(); ++y)
            for (int x = 0; x < area->Width(); ++x)
                white += (area->Row(y)[x] & 0xFFFFFF) == 0xFFFFFF;
        const long all = static_cast<long>(area->Width()) * area->Height();
        found = std::to_string(white) + " of " + std::to_string(all) + " pixels white at the launcher's place";
        return white * 10 >= all * 9;
    })) << Story();
    if (byAltTab) {
        // Alt stays down while Tab goes through the manager's window list, which it shows until Alt comes up.
        const size_t shownBefore = testsupport::ShownTopLevels(display).size();
        testsupport::HoldKey(display, XK_Alt_L);
        testsupport::TypeKeys(display, {}, XK_Tab);
        EXPECT_TRUE(WaitUntil([&] { return testsupport::ShownTopLevels(display).size() > shownBefore; },
                              std::chrono::seconds(10)))
            << "the manager shows no window list; " << Story();
        testsupport::ReleaseKey(display, XK_Alt_L);
    } else {
        RestoreByTheManager();
    }
    BackWhole("raised");
    EXPECT_TRUE(WaitUntil([&] { return ActiveWindow() == Frame(); }, std::chrono::seconds(10)))
        << "the active window is " << ActiveWindow() << ", the other program's " << other << "; " << Story();
}

void PlayerDesktopsE2E::MovedByTheManager() {
    ASSERT_NO_FATAL_FAILURE(Start(false));
    const RECT place = headless.window;
    const RECT around = FramePlace(frame);
    // The player drags the title bar of the manager's frame, or where the manager puts none (openbox leaves it off
    // as the launcher asks), the window itself with Alt held (the manager takes the button then): the manager's
    // move, not the launcher's.
    const bool titleBar = GetParam().manager != WindowManagerKind::Openbox;
    if (titleBar) {
        ASSERT_LT(around.top, place.top) << "the manager put no title bar above the launcher; " << WhereItStands();
    }
    const POINT grip = titleBar ? POINT{place.left + place.Width() / 2, (around.top + place.top) / 2}
                                : POINT{place.left + 500, place.top + 40};
    // A step that keeps the window well away from the screen's edges, where managers hold a moved window back.
    const POINT by{-80, 50};
    const POINT to{grip.x + by.x, grip.y + by.y};
    if (!titleBar)
        testsupport::HoldKey(display, XK_Alt_L);
    testsupport::PressAt(display, grip);
    testsupport::DragTo(display, grip, to);
    // A manager starts its move once it has seen the pointer go: the button stays down, the pointer going a pixel
    // and back, until the launcher's window has followed it all the way.
    const RECT moved = MakeRect(place.left + by.x, place.top + by.y, place.Width(), place.Height());
    const bool followed = WaitUntil([&] {
        testsupport::MovePointer(display, {to.x + 1, to.y});
        testsupport::MovePointer(display, to);
        return WaitUntil([&] { return PlaceOf(frame) == moved; }, std::chrono::milliseconds(300));
    });
    testsupport::ReleaseButton(display);
    if (!titleBar)
        testsupport::ReleaseKey(display, XK_Alt_L);
    ASSERT_TRUE(followed) << "the manager did not move the launcher; " << WhereItStands() << Story();
    headless.MoveBy(by.x, by.y);
    EXPECT_TRUE(ShowsWhole(headless, Name("moved_by_the_manager"))) << WhereItStands() << Story();

    // The launcher's own drag by its caption starts from where the manager left it.
    const POINT caption{headless.window.left + 500, headless.window.top + 40};
    const POINT byTheCaption{120, -30};
    testsupport::DragFromTo(display, caption, {caption.x + byTheCaption.x, caption.y + byTheCaption.y});
    headless.MoveBy(byTheCaption.x, byTheCaption.y);
    BackWhole("moved_by_its_caption");
}

void PlayerDesktopsE2E::OnlyItsOwnShadow() {
    const RegistrationLayout registration = RenderRegistrationWindow();
    const testsupport::RenderedBox box = RenderNoGroupBox();
    testsupport::RegistrationServer server("1");
    ASSERT_NO_FATAL_FAILURE(Start(false, ListWithRegistrationWindow(server)));
    EXPECT_TRUE(NothingAround({headless.window}, "start")) << Story();

    const POINT caption{headless.window.left + 500, headless.window.top + 40};
    const POINT by{100, 40};
    testsupport::DragFromTo(display, caption, {caption.x + by.x, caption.y + by.y});
    headless.MoveBy(by.x, by.y);
    EXPECT_TRUE(ShowsWhole(headless, Name("dragged"))) << WhereItStands() << Story();
    EXPECT_TRUE(NothingAround({headless.window}, "dragged")) << Story();

    ASSERT_NO_FATAL_FAILURE(MinimiseByTheManager());
    ASSERT_TRUE(WaitUntilGone(headless.window)) << Story();
    RestoreByTheManager();
    EXPECT_TRUE(ShowsWhole(headless, Name("restored"))) << WhereItStands() << Story();
    EXPECT_TRUE(NothingAround({headless.window}, "restored")) << Story();

    // The registration window opens over the main window with its box; the box answered, the player drags the
    // window by its caption half out over the desktop.
    testsupport::ClickAt(display, headless.registerButton);
    ASSERT_TRUE(WaitForPicture(*box.picture, {box.area.left, box.area.top}, Name("box"))) << Story();
    testsupport::ClickAt(display, box.ok);
    std::optional<RECT> opened;
    ASSERT_TRUE(WaitUntil([&] {
        return (opened = ShownWindow(registration.size)) && !ShownWindow({box.area.Width(), box.area.Height()});
    })) << "no registration window shows without its box; "
        << Story();
    const POINT grip{opened->left + 250, opened->top + 25};
    const POINT aside{-420, 140};
    testsupport::DragFromTo(display, grip, {grip.x + aside.x, grip.y + aside.y});
    const RECT dragged =
        MakeRect(opened->left + aside.x, opened->top + aside.y, registration.size.cx, registration.size.cy);
    ASSERT_TRUE(WaitUntil([&] { return ShownWindow(registration.size) == dragged; }))
        << "the registration window did not follow its caption; " << Story();
    EXPECT_TRUE(NothingAround({headless.window, dragged}, "registration")) << Story();
}

void PlayerDesktopsE2E::PaintedFromTheFirstLook() {
    std::promise<void> answerIntro;
    testsupport::ServerListBuilder list = testsupport::OneServerList();
    ASSERT_NO_FATAL_FAILURE(AddPlainIntroPage(list, answerIntro.get_future().share()));
    ASSERT_NO_FATAL_FAILURE(InstallLauncher(list, false));
    headless = RenderOnThisDesktop(list.Text());
    testsupport::ScreenWatch watch(xvfb->Display(), headless.window,
                                   [&](const gui::Bitmap& look, std::string& why) { return ShowsTheLauncher(look, why); },
                                   [&](const gui::Bitmap& look, std::string& why) {
                                       std::string white;
                                       if (WebViewWhite(look, white)) {
                                           why = white;
                                           return false;
                                       }
                                       return Matches(look, CaptionBand(), 0.2, "the caption band", why);
                                   });
    ASSERT_TRUE(watch.Opened());
    ASSERT_NO_FATAL_FAILURE(StartLauncher({}, {{"LAUNCHER_DEBUG", "1"}}));
    // The view asks for its page once it has shown its loading page; the page comes once the watch has looked at
    // the loading view a few times.
    ASSERT_TRUE(WaitUntil([&] { return site.server().CountRequests("/plain-intro.html") > 0; }))
        << "the introduction page was never asked for; " << Story();
    const int shownThen = watch.Shown();
    ASSERT_TRUE(WaitUntil([&] { return watch.Shown() >= shownThen + 5; })) << Story();
    SaveScreen(Name("loading.png"));
    answerIntro.set_value();
    ASSERT_TRUE(WaitUntil([&] { return Log().find("登录器服务器列表加载成功") != std::string::npos; })) << Story();
    ASSERT_TRUE(StartsUpdateDone()) << Story();
    EXPECT_TRUE(ShowsWhole(headless, Name("start"))) << WhereItStands() << Story();
    watch.Stop();
    EXPECT_TRUE(WatchPassed(watch, "start")) << Story();
}

void PlayerDesktopsE2E::RestoredWholeAtOnce() {
    ASSERT_NO_FATAL_FAILURE(Start(false));
    ASSERT_NO_FATAL_FAILURE(MinimiseByTheManager());
    ASSERT_TRUE(WaitUntilGone(headless.window)) << Story();
    testsupport::ScreenWatch watch(xvfb->Display(), headless.window,
                                   [&](const gui::Bitmap& look, std::string& why) { return ShowsTheLauncher(look, why); },
                                   [&](const gui::Bitmap& look, std::string& why) { return WholePicture(look, why); });
    ASSERT_TRUE(watch.Opened());
    RestoreByTheManager();
    EXPECT_TRUE(ShowsWhole(headless, Name("restored"))) << WhereItStands() << Story();
    const int shownThen = watch.Shown();
    EXPECT_TRUE(WaitUntil([&] { return watch.Shown() >= shownThen + 5; })) << Story();
    watch.Stop();
    EXPECT_TRUE(WatchPassed(watch, "restored")) << Story();
}

void PlayerDesktopsE2E::WholeAsACompositorStarts() {
    ASSERT_NO_FATAL_FAILURE(Start(false));
    // The caption band alone, looked at more often than the whole window can be while the compositor starts: the
    // background window's part of the picture, which the compositor's start took away.
    const RECT band = CaptionBand();
    testsupport::ScreenWatch watch(
        xvfb->Display(),
        MakeRect(headless.window.left + band.left, headless.window.top + band.top, band.Width(), band.Height()),
        [](const gui::Bitmap&, std::string&) { return true; },
        [&](const gui::Bitmap& look, std::string& why) {
            const double share = SampledShare(look, *headless.picture, MakeRect(0, 0, band.Width(), band.Height()),
                                              band.left, band.top);
            why = "the caption band: a share of " + std::to_string(share) + " differs from its headless picture";
            return share <= 0.1;
        });
    ASSERT_TRUE(watch.Opened());
    const CompositorKind kind = *GetParam().compositor;
    compositor = std::make_unique<TestCompositor>(xvfb->Display(), kind);
    ASSERT_TRUE(compositor->Running()) << testsupport::NameOf(kind) << " did not start\n" << Story();
    ASSERT_TRUE(WaitUntil([&] { return Output().find("desktop: a compositing manager started") != std::string::npos; }))
        << Story();
    EXPECT_TRUE(ShowsWhole(headless, Name("composited"))) << WhereItStands() << Story();
    EXPECT_TRUE(NothingAround({headless.window}, "composited")) << Story();
    const int shownThen = watch.Shown();
    EXPECT_TRUE(WaitUntil([&] { return watch.Shown() >= shownThen + 5; })) << Story();
    watch.Stop();
    SaveScreen(Name("composited_after.png"));
    EXPECT_TRUE(WatchPassed(watch, "composited")) << Story();
}

void PlayerDesktopsE2E::ClicksInItsTileAndFullScreen() {
    ASSERT_NO_FATAL_FAILURE(StartWithList(headless, false));
    ASSERT_TRUE(WaitUntil([&] { return (frame = Frame()) != 0 && MainDialog() != 0; })) << Story();
    RECT shown{};
    for (const std::string step : {"tile", "full_screen", "tile_again"}) {
        SCOPED_TRACE(step);
        if (step != "tile") {
            const RECT before = shown;
            testsupport::TypeKeys(display, {XK_Super_L}, XK_q);
            ASSERT_TRUE(WaitUntil([&] { return PlaceOf(frame) != before; }, std::chrono::seconds(10)))
                << "notion left the launcher where it was; " << WhereItStands() << Story();
        }
        // Where notion shows the window, once it has stopped moving it.
        ASSERT_TRUE(WaitUntil([&] {
            const RECT now = PlaceOf(frame);
            return std::exchange(shown, now) == now && now.Width() > 0;
        })) << WhereItStands();
        headless.MoveBy(shown.left - headless.window.left, shown.top - headless.window.top);
        SaveScreen(Name(step + ".png"));
        // The click picks the server's row (and Up its group's, for the next click to change).
        ASSERT_NO_FATAL_FAILURE(KeyboardToTheTree(headless)) << WhereItStands() << Story();
    }
}

void PlayerDesktopsE2E::BoxOverTheRegistrationWindow() {
    const RegistrationLayout registration = RenderRegistrationWindow();
    const testsupport::RenderedBox box = RenderNoGroupBox();
    testsupport::RegistrationServer server("1");
    ASSERT_NO_FATAL_FAILURE(Start(false, ListWithRegistrationWindow(server)));
    testsupport::ClickAt(display, headless.registerButton);
    std::optional<RECT> registrationPlace;
    ASSERT_TRUE(WaitUntil([&] { return (registrationPlace = ShownWindow(registration.size)).has_value(); }))
        << "no registration window shows; " << Story();
    // The box comes once the registration window has asked its server; the registration window's place is read
    // then, when it is settled (a first look may find it before the manager has put it at its place).
    EXPECT_TRUE(WaitForPicture(*box.picture, {box.area.left, box.area.top}, Name("box"))) << Story();
    registrationPlace = ShownWindow(registration.size);
    ASSERT_TRUE(registrationPlace) << "the registration window went; " << Story();
    const POINT boxCentre{box.area.left + box.area.Width() / 2, box.area.top + box.area.Height() / 2};
    // A point of the registration window outside the box, and one of the main window outside both (its tree's server
    // where the registration window leaves it, as a player clicks there).
    const auto outside = [&](POINT point, const std::vector<RECT>& places) {
        return std::none_of(places.begin(), places.end(), [&](const RECT& place) {
            return point.x >= place.left && point.x < place.right && point.y >= place.top && point.y < place.bottom;
        });
    };
    const POINT onRegistration{registrationPlace->left + 60, registrationPlace->top + 60};
    ASSERT_TRUE(outside(onRegistration, {box.area}));
    std::optional<POINT> onMain;
    for (const POINT candidate :
         {headless.server, headless.minimise, POINT{headless.window.left + 60, headless.window.top + 60},
          POINT{headless.window.right - 60, headless.window.bottom - 60}})
        if (!onMain && outside(candidate, {*registrationPlace, box.area}))
            onMain = candidate;
    ASSERT_TRUE(onMain) << "the registration window covers the main window; " << WhereItStands();
    // In front: the box at its place, the registration window around it, and both over the main window.
    const auto inOrder = [&] {
        return TopWindowAt(boxCentre) == box.area && TopWindowAt(onRegistration) == *registrationPlace &&
               TopWindowAt(*onMain) == headless.window;
    };
    const auto order = [&] {
        const auto text = [](const RECT& place) {
            return std::to_string(place.left) + "," + std::to_string(place.top) + " " + std::to_string(place.Width()) +
                   "x" + std::to_string(place.Height());
        };
        return "at the box " + text(TopWindowAt(boxCentre)) + " (the box is " + text(box.area) +
               "), at the registration window " + text(TopWindowAt(onRegistration)) + " (it is " +
               text(*registrationPlace) + "); the keyboard on " + FocusTold() + "; ";
    };
    EXPECT_TRUE(WaitUntil(inOrder, std::chrono::seconds(10))) << order() << Story();

    // A click on the main window, which the registration window's run has disabled: the box comes to the front.
    // The manager and the launcher settle after one exchange: the stacking of the three windows and the keyboard
    // settle at most twice anew in the 3 s after the click (the manager's answer to it, the launcher's one request),
    // never back and forth.
    testsupport::ClickAt(display, *onMain);
    const std::vector<RECT> three{box.area, *registrationPlace, headless.window};
    const std::vector<std::string> states = StatesWatched(three, std::chrono::seconds(3));
    EXPECT_LE(states.size(), 3u) << "the stacking and the keyboard settled in " << states.size()
                                 << " states: " << testing::PrintToString(states) << "; " << Story();
    EXPECT_TRUE(
        WaitForPicture(*box.picture, {box.area.left, box.area.top}, Name("box_after_a_click_on_the_main_window")))
        << order() << Story();
    EXPECT_TRUE(WaitUntil([&] { return TopWindowAt(boxCentre) == box.area; }, std::chrono::seconds(10)))
        << order() << Story();
    EXPECT_GT(StackingIndexAt(box.area), std::max(StackingIndexAt(*registrationPlace), StackingIndexAt(headless.window)))
        << "the box is not above both windows: " << State(three) << "; " << Story();
    // Return answers the box, wherever the manager left the keyboard.
    testsupport::TypeKeys(display, {}, XK_Return);
    EXPECT_TRUE(WaitUntil([&] { return TopWindowAt(boxCentre) != box.area; }, std::chrono::seconds(10)))
        << "Return did not reach the box; " << order() << Story();
    // The launcher has the keyboard back once the box has gone (the registration window, or the main window its run
    // blocks where the manager keeps its own focus there, as xmonad does with the window the player clicked last),
    // and the registration window's first field, 账号, takes it: typed letters appear there.
    EXPECT_TRUE(WaitUntil(
        [&] {
            const RECT place = KeyboardPlace();
            return place == *registrationPlace || place == headless.window;
        },
        std::chrono::seconds(10)))
        << "the keyboard is on " << FocusTold() << "; " << Story();
    for (const wchar_t c : std::wstring(kTypedAccount))
        testsupport::TypeKeys(display, {}, static_cast<unsigned long>(c));
    EXPECT_TRUE(WaitForPicture(*registration.typedAccount,
                               {registrationPlace->left + registration.account.left,
                                registrationPlace->top + registration.account.top},
                               Name("typed_into_the_account_field"), {.edge = 1, .slack = 0}))
        << "the keyboard is on " << FocusTold() << "; " << Story();

    // The registration window's close button closes it; the main window is whole again and takes keys. Clicked
    // again while the window stays: xmonad, which takes no request to move its own focus, still counts the main
    // window as the one the player clicked last and takes the first click on another window as a focusing click
    // alone, as it does for every program.
    const POINT close{registrationPlace->left + registration.close.x, registrationPlace->top + registration.close.y};
    auto lastClick = std::chrono::steady_clock::time_point{};
    EXPECT_TRUE(WaitUntil([&] {
        if (!ShownWindow(registration.size))
            return true;
        if (std::chrono::steady_clock::now() - lastClick > std::chrono::milliseconds(700)) {
            testsupport::ClickAt(display, close);
            lastClick = std::chrono::steady_clock::now();
        }
        return false;
    })) << "a registration window stays; "
        << Story();
    EXPECT_TRUE(ShowsWhole(headless, Name("registration_closed"))) << Story();
    ASSERT_NO_FATAL_FAILURE(KeyboardToTheTree(headless));
    BackWhole("after_the_registration");
}

// The version box as it renders headless: the ids of the list (agent 12, group 3) and of this build.
testsupport::RenderedBox RenderVersionBox() {
    return testsupport::RenderMsgBox(L"版本信息\r\n" + VersionBoxText("12", "3", "", "", BuildIdentification()), RECT{});
}

// A point of the main window at `window` away from where `box` comes, where the pointer rests.
std::optional<POINT> RestingPlace(const RECT& window, const RECT& box) {
    for (const POINT candidate :
         {POINT{window.left + 60, window.top + 60}, POINT{window.right - 60, window.bottom - 60}})
        if (!(candidate.x >= box.left && candidate.x < box.right && candidate.y >= box.top &&
              candidate.y < box.bottom))
            return candidate;
    return std::nullopt;
}

void PlayerDesktopsE2E::KeyboardBackAfterAHotKeyBox() {
    const testsupport::RenderedBox box = RenderVersionBox();
    ASSERT_NO_FATAL_FAILURE(Start(false));
    // The pointer rests on the main window, away from where the box comes: twm gives the main window the keyboard.
    const std::optional<POINT> rest = RestingPlace(headless.window, box.area);
    ASSERT_TRUE(rest);
    testsupport::MovePointer(display, *rest);
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("box " + std::to_string(round));
        testsupport::TypeKeys(display, {XK_Control_L, XK_Alt_L, XK_Shift_L}, XK_i);
        ASSERT_TRUE(WaitForPicture(*box.picture, {box.area.left, box.area.top}, Name("version_box"))) << Story();
        ASSERT_TRUE(WaitUntil([&] { return KeyboardPlace() == box.area; }, std::chrono::seconds(10)))
            << "the box does not have the keyboard: it is on " << FocusTold() << "; " << Story();
        testsupport::TypeKeys(display, {}, XK_Return);
        ASSERT_TRUE(WaitUntil([&] {
            return !ShownWindow({box.area.Width(), box.area.Height()});
        })) << "Return did not close the box; "
            << Story();
        // The launcher gives the keyboard back to the main window, as a player sees once the box has gone; the next
        // key then reaches the tree, which had the keyboard: Down picks the server, Up its group again.
        EXPECT_TRUE(WaitUntil([&] { return KeyboardPlace() == headless.window; }, std::chrono::seconds(10)))
            << "the keyboard is on " << FocusTold() << "; " << Story();
        testsupport::TypeKeys(display, {}, XK_Down);
        EXPECT_TRUE(TreeShows(headless, *headless.serverPicked, Name("down_after_the_box")))
            << "the keyboard is on " << FocusTold() << "; " << Story();
        testsupport::TypeKeys(display, {}, XK_Up);
        EXPECT_TRUE(TreeShows(headless, *headless.groupPicked, Name("up_after_the_box"))) << Story();
    }
}

void PlayerDesktopsE2E::HotKeyOnceTheProgressGoes() {
    const testsupport::RenderedBox box = RenderVersionBox();
    // The pointer rests where the main window comes before the launcher starts; the start returns once the progress
    // window has gone.
    ASSERT_NO_FATAL_FAILURE(StartWithList(headless, false, std::nullopt, [&](const testsupport::HeadlessMainWindow& main) {
        const std::optional<POINT> rest = RestingPlace(main.window, box.area);
        ASSERT_TRUE(rest);
        testsupport::MovePointer(display, *rest);
    }));
    ASSERT_TRUE(ShowsWhole(headless, Name("start"))) << Story();
    testsupport::TypeKeys(display, {XK_Control_L, XK_Alt_L, XK_Shift_L}, XK_i);
    EXPECT_TRUE(WaitForPicture(*box.picture, {box.area.left, box.area.top}, Name("version_box")))
        << "the keyboard is on " << FocusTold() << "; " << Story();
}

TEST_P(PlayerDesktopsE2E, TheLauncherStaysWholeAndTakesKeys) {
    switch (GetParam().round) {
    case Round::MinimisedByTheManager:
        MinimisedByTheManager();
        break;
    case Round::InAndOutOfTheTray:
        InAndOutOfTheTray();
        break;
    case Round::TrayRoundsKeepItsPlace:
        TrayRoundsKeepItsPlace();
        break;
    case Round::MinimiseIgnored:
        MinimiseIgnored();
        break;
    case Round::TheTrayEnds:
        TheTrayEnds();
        break;
    case Round::FloatsAtItsSize:
        FloatsAtItsSize();
        break;
    case Round::GivesWay:
        GivesWay();
        break;
    case Round::BoxStaysOnTopThroughAReplace:
        BoxStaysOnTopThroughAReplace();
        break;
    case Round::StaysMinimisedThroughAReplace:
        StaysMinimisedThroughAReplace();
        break;
    case Round::ToAnotherDesktopAndBack:
        ToAnotherDesktopAndBack();
        break;
    case Round::SecondStartOverAnotherProgram:
        SecondStartOverAnotherProgram();
        break;
    case Round::SecondStartFromAnotherDesktop:
        SecondStartFromAnotherDesktop();
        break;
    case Round::StaysOnItsWorkspace:
        StaysOnItsWorkspace();
        break;
    case Round::MinimisedToTheIconManager:
        MinimisedToTheIconManager();
        break;
    case Round::TheManagerQuits:
        TheManagerQuits();
        break;
    case Round::AnotherManagerStarts:
    case Round::AnotherManagerStartsAfterACrash:
        AnotherManagerStarts(GetParam().round == Round::AnotherManagerStartsAfterACrash);
        break;
    case Round::RaisedByAltTab:
        RaisedOverAnotherProgram(true);
        break;
    case Round::RaisedByAPager:
        RaisedOverAnotherProgram(false);
        break;
    case Round::MovedByTheManager:
        MovedByTheManager();
        break;
    case Round::OnlyItsOwnShadow:
        OnlyItsOwnShadow();
        break;
    case Round::ClicksInItsTileAndFullScreen:
        ClicksInItsTileAndFullScreen();
        break;
    case Round::PaintedFromTheFirstLook:
        PaintedFromTheFirstLook();
        break;
    case Round::RestoredWholeAtOnce:
        RestoredWholeAtOnce();
        break;
    case Round::WholeAsACompositorStarts:
        WholeAsACompositorStarts();
        break;
    case Round::BoxOverTheRegistrationWindow:
        BoxOverTheRegistrationWindow();
        break;
    case Round::KeyboardBackAfterAHotKeyBox:
        KeyboardBackAfterAHotKeyBox();
        break;
    case Round::HotKeyOnceTheProgressGoes:
        HotKeyOnceTheProgressGoes();
        break;
    }
    EXPECT_TRUE(LauncherRunning()) << Story();
}

INSTANTIATE_TEST_SUITE_P(Desktops, PlayerDesktopsE2E, ::testing::ValuesIn(kRounds),
                         [](const ::testing::TestParamInfo<DesktopRound>& info) { return info.param.name; });

} // namespace
