// The repair choice and the server address dialog, opened modally through the main window's seams over an
// owner window, driven headless while their modal loop runs.
#include "core/files/ResourceBytes.h"
#include "core/settings/TextTable.h"
#include "platform/gui/present/HeadlessDriver.h"
#include "support/DebugLines.h"
#include "support/OwnerWindow.h"
#include "support/ScriptedMessageBoxes.h"
#include "ui/LayoutFile.h"
#include "ui/ReferenceImage.h"
#include "ui/SkinTables.h"
#include "update/LauncherAppState.h"
#include "update/SelectedServer.h"
#include "windows/NewIPDlg.h"
#include "windows/RepairDlg.h"
#include "windows/WindowSeams.h"

#include <gtest/gtest.h>

#include <array>

namespace {

using testsupport::OwnerWindow;

// Loads the real skin layouts and texts and provides the owner window for the dialogs. Layouts and
// the stored server address are shared outside the fixture, so TearDown resets both for the next
// test.
class DialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each layout is stored under its skin window number, which the tests use as the index.
        // Skin windows without a layout file keep an empty layout.
        for (int window = 0; window < kSkinWindowCount; ++window) {
            const std::wstring& file = FindSkinWindow(static_cast<uint32_t>(window))->layoutFile;
            if (!file.empty())
                ParseWindowLayout(layouts[static_cast<size_t>(window)], window, LoadResourceBytes(file, L"XML"));
        }
        SetSkinLayouts(layouts);
        // The text table is loaded by the first test that finds it empty and stays loaded for the
        // later ones.
        if (GetTextTable().empty())
            LoadLangTexts(GetTextTable(), LoadResourceBytes(L"MultiLanguages.xml", L"XML"));
        driver.PumpUntilIdle();
    }
    void TearDown() override {
        ClearSkinLayouts();
        GetLauncherAppState().serverAddress.Set("");
    }

    std::array<WindowLayout, kSkinWindowCount> layouts;
    testsupport::ScriptedMessageBoxes boxes;
    gui::HeadlessDriver driver;
    OwnerWindow owner;
};

// The middle in screen coordinates, which makes a dialog and its owner directly comparable.
POINT CentreOf(CWnd& window) {
    RECT r;
    window.GetWindowRect(&r);
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// Runs the dialog once for each way out of it. Result and choice are checked together, because a
// cancelled dialog must also leave the caller's choice as it was.
TEST_F(DialogsTest, RepairChoiceByEachButtonAndNotByEnter) {
    struct Case {
        const char* name;
        std::deque<OwnerWindow::Step> steps;
        int result;
        int choice; // -1: the caller's value stays
    };
    // Builds a step to be run later, inside the modal loop. The id is captured by value because
    // the step outlives this call.
    const auto click = [this](UINT id) -> OwnerWindow::Step {
        return [this, id](CDialog& dialog) { driver.ClickControl(dialog, static_cast<int>(id)); };
    };
    const auto press = [this](UINT key) -> OwnerWindow::Step {
        return [this, key](CDialog&) { driver.PressKey(key); };
    };
    const Case cases[] = {
        {"quick repair", {click(CRepairDlg::kBtnQuickRepair)}, IDOK, 0},
        {"full repair", {click(CRepairDlg::kBtnFullRepair)}, IDOK, 1},
        {"game check", {click(CRepairDlg::kBtnErrorCheck)}, IDOK, 2},
        {"close button", {click(CRepairDlg::kBtnRepairWndClose)}, IDCANCEL, -1},
        {"Escape", {press(VK_ESCAPE)}, IDCANCEL, -1},
        // Enter alone once ended the dialog as a quick repair that nobody asked for: it must stay up until the
        // close button.
        {"Enter, then close", {press(VK_RETURN), click(CRepairDlg::kBtnRepairWndClose)}, IDCANCEL, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No button gives -1, so it shows whether the dialog wrote a choice at all.
        int choice = -1;
        // The call that opens the dialog blocks until it closes, so the steps are handed over
        // beforehand and run while it is up.
        const int result =
            owner.Run(c.steps, [&] { return GetWindowSeams().runRepairChoice(&owner, choice); });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(choice, c.choice);
        driver.PumpUntilIdle();
    }
    // A modal dialog disables its owner; after the last one the owner must take input again.
    EXPECT_TRUE(owner.IsWindowEnabled());
}

TEST_F(DialogsTest, RepairChoiceTakesTheSkinsSizeAndPlaces) {
    const int result = owner.Run(
        {[&](CDialog& dialog) {
            // Casting to a reference throws if another kind of dialog was opened, so a wrong
            // dialog cannot pass unnoticed.
            auto& repair = dynamic_cast<CRepairDlg&>(dialog);
            RECT r;
            repair.GetWindowRect(&r);
            EXPECT_EQ(r.Width(), 420);
            EXPECT_EQ(r.Height(), 246);
            EXPECT_EQ(CentreOf(repair).x, CentreOf(owner).x);
            EXPECT_EQ(CentreOf(repair).y, CentreOf(owner).y);
            // Pairs each control with its name in the layout, so the expected places are read from
            // the skin and not repeated here.
            const std::pair<CWnd*, const char*> placed[] = {
                {&repair.m_BtnRepairWndClose, "BtnRepairWndClose"}, {&repair.m_BtnQuickRepair, "BtnQuickRepair"},
                {&repair.m_BtnFullRepair, "BtnFullRepair"},         {&repair.m_BtnErrorCheck, "BtnErrorCheck"},
                {&repair.m_StcQuickRepair, "StcQuickRepair"},       {&repair.m_StcFullRepair, "StcFullRepair"},
                {&repair.m_StcErrorCheck, "StcErrorCheck"}};
            for (const auto& [control, uiid] : placed) {
                SCOPED_TRACE(uiid);
                const CUIProperty* prop = layouts[2].Find(uiid);
                ASSERT_NE(prop, nullptr);
                RECT at;
                control->GetWindowRect(&at);
                // The layout gives places relative to the dialog, while GetWindowRect answers in
                // screen coordinates.
                repair.ScreenToClient(&at);
                EXPECT_EQ(at.left, prop->PosX);
                EXPECT_EQ(at.top, prop->PosY);
            }
            EXPECT_EQ(repair.m_StcQuickRepair.m_strText, GetTextTable()[81]);
            EXPECT_EQ(repair.m_StcErrorCheck.m_strText, GetTextTable()[83]);
            EXPECT_EQ(repair.m_StcFullRepair.m_TextColor, 0x00A2FFu);
            EXPECT_EQ(repair.m_StcFullRepair.m_Format, 0x14u);
            driver.PumpUntilIdle();
            testsupport::ExpectMatchesReference(*repair.Render(), "repair_choice_dialog");
            // Ends the modal loop; without it the call under test would not return. It is also the
            // source of the IDCANCEL expected below.
            repair.Cancel();
        }},
        [&] {
            int choice = -1;
            return GetWindowSeams().runRepairChoice(&owner, choice);
        });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_TRUE(boxes.Shown().empty());
}

// The chosen server of the address cases: two addresses of its own.
LoginSvrInfo ChosenServer() {
    LoginSvrInfo server;
    server.clientname = "S1";
    server.realareaid = "12";
    server.addrs = {{"1.1.1.1", "7000"}, {"2.2.2.2", "7001"}};
    return server;
}

// What the next game start writes as the server's addresses with the stored text.
std::vector<std::string> WrittenAddresses() {
    // Builds the list with the launcher's own function, so the test covers how the stored text is
    // read and not just that it was stored.
    SelectedServerContext context;
    context.serverAddrOverride = GetLauncherAppState().serverAddress.Get();
    GameServerList list;
    FillGameServerList(list, LauncherConfig{}, ChosenServer(), "", "", context);
    return list.m_ServerInfo;
}

TEST_F(DialogsTest, ServerAddressStoredAndUsedAtTheNextStart) {
    // An entry is written as name, address, port and area id. A usable typed address replaces both
    // of the server's own entries with a single one and keeps the name and area id.
    const std::vector<std::string> own = {"S1|1.1.1.1|7000|12", "S1|2.2.2.2|7001|12"};
    const std::vector<std::string> typed = {"S1|10.0.0.5|7000|12"};
    const std::string before = "10.9.9.9:9000";
    struct Case {
        const char* name;
        std::wstring text;
        UINT key; // 0: the OK button
        int result;
        std::string stored;
        std::vector<std::string> written;
    };
    // The text is stored exactly as typed, spaces included, and is interpreted only when the list
    // is built. That is why port 70000, above the limit of 65535, is stored while the list falls
    // back to the server's own addresses.
    const Case cases[] = {
        {"address and port, OK", L"10.0.0.5:7000", 0, IDOK, "10.0.0.5:7000", typed},
        {"address and port, Enter", L"10.0.0.5:7000", VK_RETURN, IDOK, "10.0.0.5:7000", typed},
        {"spaces around the colon", L" 10.0.0.5 : 7000 ", 0, IDOK, " 10.0.0.5 : 7000 ", typed},
        {"empty clears the address", L"", 0, IDOK, "", own},
        {"Escape keeps the address before", L"10.0.0.5:7000", VK_ESCAPE, IDCANCEL, before,
         {"S1|10.9.9.9|9000|12"}},
        {"a port out of range is stored but not used", L"10.0.0.5:70000", 0, IDOK, "10.0.0.5:70000", own},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with a stored address, so clearing it and keeping it on Escape give
        // different results.
        GetLauncherAppState().serverAddress.Set(before);
        // A marker for the output argument, which must be written on OK and left alone on cancel.
        std::string address = "untouched";
        const int result = owner.Run(
            {[&](CDialog& dialog) {
                auto& edit = dynamic_cast<CNewIPDlg&>(dialog).m_EditServerAddr;
                EXPECT_EQ(edit.GetWindowText(), L"") << "the edit starts empty";
                // Typed characters go to the control with the focus, so the edit has to have it
                // first.
                edit.SetFocus();
                driver.Type(c.text);
                if (c.key)
                    driver.PressKey(c.key);
                else
                    driver.ClickControl(dialog, CNewIPDlg::kBtnOk);
            }},
            [&] { return GetWindowSeams().runServerAddress(&owner, address); });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(GetLauncherAppState().serverAddress.Get(), c.stored);
        EXPECT_EQ(address, c.result == IDOK ? c.stored : "untouched");
        EXPECT_EQ(WrittenAddresses(), c.written);
    }
}

// Types an address before the picture is taken, so the reference covers the filled edit as well as
// the empty frame of the dialog. The result of the run is not looked at, as the step itself
// cancels.
TEST_F(DialogsTest, ServerAddressDialogLooksAsItsTemplate) {
    owner.Run(
        {[&](CDialog& dialog) {
            EXPECT_EQ(dialog.GetWindowText(), L"指定游戏服务器IP与端口");
            dynamic_cast<CNewIPDlg&>(dialog).m_EditServerAddr.SetFocus();
            driver.Type(L"10.0.0.5:7000");
            // Handles the messages the typing left behind, so that the picture shows the finished
            // state.
            driver.PumpUntilIdle();
            testsupport::ExpectMatchesReference(*dialog.Render(), "server_address_dialog");
            dialog.Cancel();
        }},
        [&] {
            std::string address;
            return GetWindowSeams().runServerAddress(&owner, address);
        });
}

} // namespace
