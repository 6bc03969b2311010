// The game check's report window, shown headless with a real check behind it: the check either ends at once
// (its server lists are refused) or hangs on a server that stalls, so the window's handling of verdicts, stops,
// copying and saving is seen against the worker's real lines.
#include "core/files/FileUtil.h"
#include "core/text/StringUtil.h"
#include "core/text/TextConv.h"
#include "platform/gui/present/HeadlessDriver.h"
#include "platform/gui/window/Shell.h"
#include "platform/msg/Payload.h"
#include "support/OfflineCheck.h"
#include "support/RawHttpServer.h"
#include "support/ScriptedMessageBoxes.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"
#include "windows/ErrorCheckDlg.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

namespace {

namespace fs = std::filesystem;

class ErrorCheckDlgTest : public ::testing::Test {
protected:
    ErrCheckContext Context(const std::string& listMirrors) {
        return offline.Context(Utf8ToWide(folder.path().string()), listMirrors);
    }
    static std::string RefusedLists() { return testsupport::OfflineCheck::RefusedUrl("/a.xml"); }
    // Opens the window as the launcher does, without the nested loop, so the test pumps it.
    void Open(CErrorCheckDlg& dialog) {
        ASSERT_TRUE(dialog.Create(CErrorCheckDlg::kTemplateId));
        dialog.ShowWindow(SW_SHOW);
    }
    bool PumpUntil(const std::function<bool()>& done) {
        return testsupport::WaitUntil([&] {
            driver.PumpUntilIdle();
            return done();
        });
    }
    static bool ButtonsEnabled(CErrorCheckDlg& dialog) {
        return dialog.m_BtnCopy.IsWindowEnabled() && dialog.m_BtnSave.IsWindowEnabled();
    }
    static std::vector<std::wstring> Lines(CErrorCheckDlg& dialog) {
        std::vector<std::wstring> lines;
        WStrSplit(lines, L'\n', false, dialog.m_Report.GetWindowText());
        for (std::wstring& line : lines)
            if (!line.empty() && line.back() == L'\r')
                line.pop_back();
        if (!lines.empty() && lines.back().empty())
            lines.pop_back();
        return lines;
    }

    testsupport::TempDir folder;
    testsupport::OfflineCheck offline;
    testsupport::ScriptedMessageBoxes boxes;
    gui::HeadlessDriver driver;
};

TEST_F(ErrorCheckDlgTest, VerdictIsShownThenTheButtonsCopyAndSaveTheReportAsGb18030) {
    CErrorCheckDlg dialog(Context(RefusedLists()));
    testsupport::TempDir target;
    std::optional<std::wstring> chosen;
    dialog.chooseSavePath = [&](CWnd*) { return chosen; };
    Open(dialog);
    EXPECT_EQ(dialog.m_Status.GetWindowText(), L"开始检测...");
    EXPECT_FALSE(ButtonsEnabled(dialog)) << "nothing to copy before the verdict";

    // Until the verdict the buttons stay off, whatever lines have come.
    bool disabledBeforeVerdict = true;
    ASSERT_TRUE(PumpUntil([&] {
        if (boxes.Shown().empty())
            disabledBeforeVerdict = disabledBeforeVerdict && !ButtonsEnabled(dialog);
        return !boxes.Shown().empty() && ButtonsEnabled(dialog);
    }));
    EXPECT_TRUE(disabledBeforeVerdict);
    const std::wstring verdict = L"网络不稳定！请复制或者保存报告并发给我们以解决您的问题！";
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].text, verdict);
    EXPECT_EQ(dialog.m_Status.GetWindowText(), verdict);
    const std::vector<std::wstring> lines = Lines(dialog);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.back(), verdict) << "the verdict line carries no time";
    const std::wregex timed(L"\\[[0-9]{2}:[0-9]{2}:[0-9]{2}\\].+");
    for (size_t i = 0; i + 1 < lines.size(); ++i)
        EXPECT_TRUE(std::regex_match(lines[i], timed)) << WideToUtf8(lines[i]);
    EXPECT_EQ(lines[lines.size() - 2].substr(10), L"检测到列表无法正常工作");

    // Copy: the whole report onto the clipboard.
    ASSERT_TRUE(driver.ClickControl(dialog, CErrorCheckDlg::kBtnCopy));
    EXPECT_EQ(GetClipboardText().value_or(L""), dialog.m_Report.GetWindowText());

    // Save: GB18030 bytes without a byte-order mark, lines ending in CR LF; an existing file is replaced.
    const fs::path report = target / "报告.txt";
    testsupport::WriteFile(report, "an older, longer file that must not shine through");
    chosen = Utf8ToWide(report.string());
    ASSERT_TRUE(driver.ClickControl(dialog, CErrorCheckDlg::kBtnSave));
    const std::string bytes = testsupport::ReadFile(report);
    EXPECT_EQ(bytes, WideToGb18030(dialog.m_Report.GetWindowText()));
    const std::string verdictGb = "\xCD\xF8\xC2\xE7\xB2\xBB\xCE\xC8\xB6\xA8"; // 网络不稳定
    EXPECT_NE(bytes.find(verdictGb), std::string::npos);
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
    EXPECT_NE(bytes.substr(0, 3), "\xEF\xBB\xBF");

    // A save that cannot be written says so; nothing is left behind and the report can be saved again.
    chosen = Utf8ToWide((target / "missing" / "r.txt").string());
    ASSERT_TRUE(driver.ClickControl(dialog, CErrorCheckDlg::kBtnSave));
    ASSERT_EQ(boxes.Shown().size(), 2u);
    EXPECT_NE(boxes.Shown()[1].text.find(L"报告不能保存"), std::wstring::npos);
    EXPECT_FALSE(fs::exists(target / "missing"));
    EXPECT_EQ(std::distance(fs::directory_iterator(target.path()), fs::directory_iterator()), 1);
    EXPECT_TRUE(ButtonsEnabled(dialog));

    // The player cancels the chooser: nothing is written.
    chosen.reset();
    fs::remove(report);
    ASSERT_TRUE(driver.ClickControl(dialog, CErrorCheckDlg::kBtnSave));
    EXPECT_FALSE(fs::exists(report));

    // After the verdict the window closes at once.
    dialog.Cancel();
    driver.PumpUntilIdle();
    EXPECT_FALSE(dialog.IsWindowVisible());
}

TEST_F(ErrorCheckDlgTest, ClosingDuringTheCheckStopsItFirstAndNeverEnablesTheButtons) {
    testsupport::RawHttpServer stalling(testsupport::RawHttpServer::Fault::Stall, std::string(4096, 'x'));
    CErrorCheckDlg dialog(Context(stalling.Url("/list/LoginServerList.xml")));
    Open(dialog);
    ASSERT_TRUE(PumpUntil([&] { return stalling.requestCount() > 0; }));
    ASSERT_TRUE(dialog.m_Check.IsRunning());

    dialog.Cancel();
    // A verdict that was on its way when the player closed is not shown and enables nothing.
    platform::PostWithPayload(dialog.m_hWnd, WM_DIAGNOSTICS_LINE, std::make_unique<DiagnosticsLine>(DiagnosticsLine{Passed, L""}), 0);
    dialog.Cancel(); // a second close during the stop changes nothing
    ASSERT_TRUE(PumpUntil([&] { return !dialog.IsWindowVisible(); }));
    EXPECT_FALSE(dialog.m_Check.IsRunning()) << "the check ended before the window closed";
    EXPECT_FALSE(ButtonsEnabled(dialog));
    EXPECT_TRUE(boxes.Shown().empty());
    const std::vector<std::wstring> lines = Lines(dialog);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().substr(10), L"正在停止检测...");
    EXPECT_EQ(dialog.m_Status.GetWindowText(), L"正在停止检测...");
}

TEST_F(ErrorCheckDlgTest, EnterIsInertAndResizingKeepsTheReportAndButtonsInPlace) {
    CErrorCheckDlg dialog(Context(RefusedLists()));
    Open(dialog);
    ASSERT_TRUE(PumpUntil([&] { return ButtonsEnabled(dialog); }));
    dialog.m_Report.SetFocus();
    driver.PressKey(VK_RETURN);
    driver.PumpUntilIdle();
    EXPECT_TRUE(dialog.IsWindowVisible());

    for (const SIZE size : {SIZE{700, 620}, SIZE{400, 300}}) {
        dialog.SetWindowPos(static_cast<HWND>(nullptr), 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER);
        RECT report, save, copy;
        dialog.m_Report.GetWindowRect(&report);
        dialog.m_BtnSave.GetWindowRect(&save);
        dialog.m_BtnCopy.GetWindowRect(&copy);
        dialog.ScreenToClient(&report);
        dialog.ScreenToClient(&save);
        dialog.ScreenToClient(&copy);
        EXPECT_EQ(report.Width(), size.cx - 20) << size.cx;
        EXPECT_EQ(report.Height(), size.cy - 70) << size.cy;
        EXPECT_EQ(save.right, report.right);
        EXPECT_EQ(save.top, report.bottom + 5);
        EXPECT_EQ(copy.right, save.left - 5);
        EXPECT_EQ(copy.top, save.top);
    }
}

} // namespace
