// The launcher password: the dialog's signed form request to a loopback HTTPS password service and what it
// does with each kind of reply, and the record "Verify.dat" that spares a verified launcher the dialog. With
// them, JSON nested too deep in every JSON the launcher reads (the merged-server reply too).
#include "core/files/ProgramFolder.h"
#include "core/settings/UpdateSetting.h"
#include "core/text/JsonText.h"
#include "core/text/Logger.h"
#include "core/text/Md5.h"
#include "core/text/TextConv.h"
#include "core/web/CurlEasy.h"
#include "platform/gui/present/HeadlessDriver.h"
#include "support/HostileFiles.h"
#include "support/HttpTestServer.h"
#include "support/OwnerWindow.h"
#include "support/ScriptedMessageBoxes.h"
#include "support/TempDir.h"
#include "support/TestCa.h"
#include "support/WaitUntil.h"
#include "ui/ReferenceImage.h"
#include "update/LauncherAppState.h"
#include "update/MergedServer.h"
#include "windows/VerifyDlg.h"
#include "windows/VerifyRecord.h"
#include "windows/WindowSeams.h"

#include <gtest/gtest.h>

#include <json/value.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace {

using testsupport::OwnerWindow;
using testsupport::ReadFile;
using testsupport::WriteFile;

// A service that takes connections and never answers (not even the TLS handshake).
class HungService {
public:
    // The zeroed address asks for port 0, so the system picks a free one and parallel runs don't
    // collide. `getsockname` then writes the chosen port back into `address`, which is why the
    // port is read after that call.
    HungService() {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener_, 8) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            ADD_FAILURE() << "hung service cannot listen";
        port_ = ntohs(address.sin_port);
        // The accept loop runs beside the test. Each poll waits at most 20 ms, so the loop sees
        // `stop_` soon after it is set; a blocking `accept` would leave the destructor's join
        // waiting for a connection that may not come.
        thread_ = std::thread([this] {
            while (!stop_) {
                pollfd fd{listener_, POLLIN, 0};
                if (poll(&fd, 1, 20) == 1) {
                    const int client = accept(listener_, nullptr, nullptr);
                    if (client >= 0) {
                        // The connection is kept open, since closing it would make the launcher's
                        // transfer fail at once instead of hanging. While the thread runs nothing
                        // else touches this list, so it needs no lock; the counter is read by the
                        // test's thread and is therefore atomic.
                        clients_.push_back(client);
                        ++accepted_;
                    }
                }
            }
        });
    }
    // The order matters: the thread has to be joined before its sockets are closed, because until
    // then it may still poll the listener or append to `clients_`.
    ~HungService() {
        stop_ = true;
        thread_.join();
        for (int client : clients_)
            close(client);
        close(listener_);
    }
    // The scheme is https because the dialog refuses plain http before it connects, and then
    // nothing would hang.
    std::string Url() const { return "https://127.0.0.1:" + std::to_string(port_) + "/verify"; }
    int Accepted() const { return accepted_; }

private:
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> accepted_{0};
    std::vector<int> clients_;
    std::thread thread_;
};

// Notes the thread each box is shown on, then lets the boxes installed before it answer.
class BoxThreads : public platform::MessageBoxPresenter {
public:
    // The lock covers just the note and is released before the request is passed on, so a
    // presenter that waits or shows a further box doesn't hold it. Without a `next` the answer is
    // OK.
    int Show(const platform::MessageBoxRequest& request) override {
        {
            std::lock_guard guard(m_lock);
            m_threads.push_back(std::this_thread::get_id());
        }
        return next ? next->Show(request) : IDOK;
    }
    // Returns a copy made under the lock, so a caller can walk it while further boxes are being
    // noted.
    std::vector<std::thread::id> Threads() const {
        std::lock_guard guard(m_lock);
        return m_threads;
    }
    // The presenter that was installed before this one. It supplies the real answers, and TearDown
    // puts it back.
    std::shared_ptr<platform::MessageBoxPresenter> next;

private:
    mutable std::mutex m_lock;
    std::vector<std::thread::id> m_threads;
};

// Points the launcher's process-wide state (settings, log, CA file, launcher path, message boxes)
// at objects of this fixture for one test. TearDown has to undo each of these before the members
// are destroyed, or later tests would work with dangling pointers and a deleted folder.
class LauncherPassword : public ::testing::Test {
protected:
    void SetUp() override {
        // Installing returns the previous presenter, which becomes the next in the chain; that way
        // `boxes` still records and answers each request after its thread was noted.
        boxThreads->next = platform::SetMessageBoxPresenter(boxThreads);
        settings.m_strGroupID = "g7";
        settings.m_Secretkey = "SeCrEt-Key";
        SetUpdateSetting(&settings);
        // `HttpTestServer` is given the same CA, so with this file the launcher's certificate
        // check accepts the loopback service.
        web::SetCurlCaFile(testsupport::SharedTestCa().caFile().string());
        SetLogFilePath((dir / "log.txt").wstring());
        savedLauncherPath = GetLauncherAppState().launcherPath;
        driver.PumpUntilIdle();
    }
    void TearDown() override {
        // Messages still queued are handled while the presenter, settings and log of this test are
        // in place; after the lines below they would meet the restored state.
        driver.PumpUntilIdle();
        platform::SetMessageBoxPresenter(boxThreads->next);
        SetLogFilePath(L"");
        web::SetCurlCaFile("");
        SetUpdateSetting(nullptr);
        GetLauncherAppState().launcherPath = savedLauncherPath;
        // Drops the replaced seams, whose lambdas capture locals of a test that has already
        // returned.
        ResetWindowSeams();
    }

    // Pumps this thread's messages until `condition` holds (the worker's boxes and posts need the loop).
    bool PumpUntil(const std::function<bool()>& condition) {
        return testsupport::WaitUntil([&] {
            driver.PumpUntilIdle();
            return condition();
        });
    }
    // Builds a step that runs later, inside the open dialog, so the text is captured by value. The
    // focus is set first because the typed keys go to the focused control. A dialog of another
    // class makes the cast throw, which fails the test.
    OwnerWindow::Step Type(const std::wstring& password) {
        return [this, password](CDialog& dialog) {
            dynamic_cast<CVerifyDlg&>(dialog).m_EditPassword.SetFocus();
            driver.Type(password);
        };
    }
    OwnerWindow::Step ClickOk() {
        return [this](CDialog& dialog) { driver.ClickControl(dialog, CVerifyDlg::kBtnOk); };
    }
    // Waits for the worker's box, then for OK to work again: the dialog stayed open after a refusal.
    OwnerWindow::Step ExpectStillOpenThenClose() {
        return [this](CDialog& dialog) {
            EXPECT_TRUE(PumpUntil([&] { return !boxes.Shown().empty(); }));
            CWnd* ok = dialog.GetDlgItem(CVerifyDlg::kBtnOk);
            // OK is off while a check runs, so its coming back shows that the reply has been dealt
            // with and another attempt is possible.
            EXPECT_TRUE(PumpUntil([&] { return ok->IsWindowEnabled(); })) << "OK stays off after a refusal";
            EXPECT_TRUE(dialog.IsWindowVisible());
            // A refusal leaves the modal dialog running; without this the call that opened it
            // would not return.
            dialog.Cancel();
        };
    }

    testsupport::TempDir dir;
    CUpdateSetting settings;
    std::wstring savedLauncherPath;
    testsupport::ScriptedMessageBoxes boxes;
    std::shared_ptr<BoxThreads> boxThreads = std::make_shared<BoxThreads>();
    gui::HeadlessDriver driver;
    OwnerWindow owner;
};

// Checks the form body without showing the dialog or sending anything: password and clock are set
// directly, so each hash can be computed here. With key "SeCrEt-Key", group "g7" and tick
// 1765000000 the signature hashes "SeCrEt-Keyg71765000000" and the request id hashes the tick
// alone.
TEST_F(LauncherPassword, BodyHasItsFieldsInOrderSignedWithTheClock) {
    RegisterVerifyDlgTemplate();
    CVerifyDlg dialog;
    dialog.m_strPassword = L"密码Ab1";
    dialog.m_Clock = [] { return int64_t{1765000000}; };
    const std::string tick = "1765000000";
    // The password is hashed as GB18030 bytes followed by the group id. The two Chinese characters
    // take two bytes each there but three in UTF-8, so hashing another encoding would give a
    // different `pwd`.
    EXPECT_EQ(dialog.BuildRequest(), "groupid=g7&pwd=" + Md5HexUpper(WideToGb18030(L"密码Ab1") + "g7", false) +
                                         "&tick=" + tick + "&sign=" + Md5HexUpper("SeCrEt-Key" + std::string("g7") + tick, false) +
                                         "&requestid=" + Md5HexUpper(tick, false));
    // The key's letter case counts in the signature (unlike in the stored record).
    EXPECT_NE(Md5HexUpper("SeCrEt-Keyg7" + tick, false), Md5HexUpper("secret-keyg7" + tick, false));
}

// Runs the real dialog once for each row of a table, against one TLS service. Boxes and requests
// pile up over the rows, so each row compares how many were added, not the totals.
TEST_F(LauncherPassword, RepliesOfTheService) {
    testsupport::HttpTestServer service(&testsupport::SharedTestCa());
    // The service's message travels as GB18030 bytes, and the expected box holds the same text as
    // wide characters, so the row also covers the decoding.
    const std::string gbMessage = WideToGb18030(L"密码错误");
    service.AddPostReply("/ok", R"({"state":1})", "application/json");
    // The JSON type counts here: the text "1" is not the number 1 and ends in the unknown-result
    // box. The merged-server reply further down does carry its state as text.
    service.AddPostReply("/text-one", R"({"state":"1"})", "application/json");
    service.AddPostReply("/refused", R"({"state":0,"msg":")" + gbMessage + R"("})", "application/json");
    // The page has 6 + 5000 + 7 characters, so the cut is expected inside the run of x: "<html>"
    // takes 6 of the `kShownReplyChars` shown and the rest are x, followed by "...".
    service.AddPostReply("/page", "<html>" + std::string(5000, 'x') + "</html>", "text/html");
    struct Case {
        const char* name;
        std::string url;
        std::string group;
        std::wstring password;
        // Run in turn while the dialog is open. Rows whose dialog ends by itself stop after the
        // click on OK; rows where it stays open need a last step that closes it.
        std::deque<OwnerWindow::Step> steps;
        bool accepted;
        std::optional<std::wstring> box; // the one box shown, when one is
        // Whether a request reaches the service. Plain http and a group id containing "&" are
        // turned down before sending, so their box has no HTTP status to name.
        bool sent;
    };
    const std::wstring pwd = L"hunter2";
    const Case cases[] = {
        {"state 1 accepts", service.Url("/ok"), "g7", pwd, {Type(pwd), ClickOk()}, true, std::nullopt, true},
        {"state as the text 1 refuses", service.Url("/text-one"), "g7", pwd,
         {Type(pwd), ClickOk(), ExpectStillOpenThenClose()}, false, L"未知结果", true},
        {"state 0 shows the service's message", service.Url("/refused"), "g7", pwd,
         {Type(pwd), ClickOk(), ExpectStillOpenThenClose()}, false, L"密码错误", true},
        {"HTTP 404 ends the dialog", service.Url("/missing"), "g7", pwd, {Type(pwd), ClickOk()}, false,
         L"验证出错，错误码:404", true},
        {"a page that is not JSON is shown cut short", service.Url("/page"), "g7", pwd, {Type(pwd), ClickOk()},
         false, L"返回结果解析失败\n<html>" + std::wstring(CVerifyDlg::kShownReplyChars - 6, L'x') + L"...", true},
        {"an empty password sends nothing", service.Url("/ok"), "g7", pwd,
         {ClickOk(), [](CDialog& dialog) { dialog.Cancel(); }}, false, L"密码不能为空", false},
        {"plain http is refused", "http://127.0.0.1:" + std::to_string(service.port()) + "/ok", "g7", pwd,
         {Type(pwd), ClickOk()}, false, L"验证出错，错误码:未知", false},
        {"a group id that would add form fields", service.Url("/ok"), "g7&state=1", pwd, {Type(pwd), ClickOk()},
         false, L"验证出错，错误码:未知", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.m_VerifyUrl = c.url;
        settings.m_strGroupID = c.group;
        const size_t requestsBefore = service.Requests().size();
        const size_t boxesBefore = boxes.Shown().size();
        bool accepted = false;
        // The body opens the modal dialog and blocks until it ends, while the steps act on it. The
        // verdict leaves through the captured variable; the returned 0 carries nothing.
        owner.Run(c.steps, [&] {
            accepted = GetWindowSeams().runPasswordDialog(&owner);
            return 0;
        });
        EXPECT_EQ(accepted, c.accepted);
        const auto shown = boxes.Shown();
        // Has to stop the test on a mismatch: `back()` below is valid, and belongs to this row,
        // only if exactly one box was added.
        ASSERT_EQ(shown.size() - boxesBefore, c.box ? 1u : 0u);
        if (c.box) {
            EXPECT_EQ(shown.back().text, *c.box);
            EXPECT_EQ(shown.back().caption, L"提示");
        }
        const auto requests = service.Requests();
        ASSERT_EQ(requests.size() - requestsBefore, c.sent ? 1u : 0u);
        if (c.sent) {
            EXPECT_EQ(requests.back().method, "POST");
            EXPECT_EQ(requests.back().Header("Content-Type"), "application/x-www-form-urlencoded");
        }
        // A modal dialog disables its owner while it runs; the owner must be usable again however
        // the dialog ended.
        EXPECT_TRUE(owner.IsWindowEnabled());
    }
    // Every box was shown by the dialog's own thread, none by the worker.
    for (const std::thread::id thread : boxThreads->Threads())
        EXPECT_EQ(thread, std::this_thread::get_id());
    // The password's hash, the key and the body never reach the log.
    settings.m_strGroupID = "g7";
    const std::string log = ReadFile(dir / "log.txt");
    // The first request comes from the first row, with password "hunter2" and group "g7", which is
    // the hash searched for below.
    const std::string sentBody = service.Requests().front().body;
    // Searching for an empty text finds it at position 0, so an empty body would make the last
    // check below fail for the wrong reason.
    ASSERT_FALSE(sentBody.empty());
    EXPECT_EQ(log.find(Md5HexUpper("hunter2g7", false)), std::string::npos);
    EXPECT_EQ(log.find("SeCrEt-Key"), std::string::npos);
    EXPECT_EQ(log.find(sentBody), std::string::npos);
}

// The worker's transfer hangs in the TLS handshake, which holds the dialog in its checking state
// long enough to press Enter and then close it.
TEST_F(LauncherPassword, OneCheckAtATimeAndClosingStopsIt) {
    HungService service;
    settings.m_VerifyUrl = service.Url();
    const auto started = std::chrono::steady_clock::now();
    // Starts as true, so the false expected at the end must have come from the dialog.
    bool accepted = true;
    owner.Run({Type(L"pw"), ClickOk(),
               [&](CDialog& dialog) {
                   // Waits until the connection is really taken; closing the dialog earlier could
                   // pass without a transfer to stop.
                   EXPECT_TRUE(PumpUntil([&] { return service.Accepted() == 1; }));
                   EXPECT_FALSE(dialog.GetDlgItem(CVerifyDlg::kBtnOk)->IsWindowEnabled());
                   // Enter while the check runs starts no second one.
                   driver.PressKey(VK_RETURN);
                   driver.PumpUntilIdle();
                   dialog.Cancel();
               }},
              [&] {
                  accepted = GetWindowSeams().runPasswordDialog(&owner);
                  return 0;
              });
    EXPECT_FALSE(accepted);
    // The transfer was stopped, not waited out (its time-out is half a minute), and its boxes were dropped.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_EQ(service.Accepted(), 1);
    // Gives anything the stopped worker posted a last chance to show up before the boxes are
    // checked.
    driver.PumpUntilIdle();
    EXPECT_TRUE(boxes.Shown().empty());
}

// Replaces the password dialog by a counter with a set answer, so just the decision whether to ask
// is tested and no request is made to the address below.
TEST_F(LauncherPassword, RecordSparesAVerifiedLauncherTheDialog) {
    settings.m_VerifyUrl = "https://127.0.0.1:1/verify";
    const std::wstring savedFolder = GetProgramFolder();
    SetProgramFolder(dir.wide());
    const std::wstring record = VerifyRecordPath(dir.wide());
    int dialogs = 0;
    bool answer = true;
    GetWindowSeams().runPasswordDialog = [&](CWnd*) {
        ++dialogs;
        return answer;
    };
    // The stored value is the hash of the lower-cased key. "SeCrEt-Key" and "secret-key" therefore
    // give the same record, and that is why the fourth step shows no dialog.
    const std::string lowerKeyValue = Md5HexUpper("secret-key", false);
    struct Step {
        const char* name;
        std::wstring launcher;
        std::string key;
        bool answer;
        bool result;
        int dialogs; // shown in this step
    };
    // The steps build on each other's record, so their order is fixed. A.exe stores member "a" and
    // b.EXE stores "b", the file name in lower case without its extension. The key "other" doesn't
    // match what "a" holds, and the refused dialog leaves the old value in place, as the file
    // check at the end shows.
    const Step steps[] = {
        {"first start of A.exe asks", L"/x/A.exe", "SeCrEt-Key", true, true, 1},
        {"A again does not", L"/x/A.exe", "SeCrEt-Key", true, true, 0},
        {"b.EXE asks once for itself", L"/x/b.EXE", "SeCrEt-Key", true, true, 1},
        {"the same key in lower case matches", L"/x/b.EXE", "secret-key", true, true, 0},
        {"a new key asks again and is refused", L"/x/A.exe", "other", false, false, 1},
        {"no key configured: no dialog", L"/x/A.exe", "", false, true, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        GetLauncherAppState().launcherPath = step.launcher;
        settings.m_Secretkey = step.key;
        answer = step.answer;
        const int before = dialogs;
        EXPECT_EQ(CheckLauncherPassword(nullptr), step.result);
        EXPECT_EQ(dialogs - before, step.dialogs);
    }
    // Both launchers' members, written as jsoncpp's styled text.
    EXPECT_EQ(ReadFile(std::filesystem::path(WideToUtf8(record))),
              "{\n   \"a\" : \"" + lowerKeyValue + "\",\n   \"b\" : \"" + lowerKeyValue + "\"\n}\n");
    // The program folder is process-wide and TearDown does not restore it, so the test does it
    // itself.
    SetProgramFolder(savedFolder);
}

TEST_F(LauncherPassword, UnusableOrForeignRecordsAskAgain) {
    settings.m_VerifyUrl = "https://127.0.0.1:1/verify";
    GetLauncherAppState().launcherPath = L"/x/Launcher.exe";
    const std::wstring path = (dir / "Verify.dat").wstring();
    const std::string value = VerifyRecordValue("SeCrEt-Key");
    struct Case {
        const char* name;
        std::string before;
        std::string after; // what the record holds after an accepted dialog
    };
    // The expected file when nothing of the old content can be kept: the one member in jsoncpp's
    // styled layout, with three spaces of indent and a closing newline.
    const std::string fresh = "{\n   \"launcher\" : \"" + value + "\"\n}\n";
    // Content that is no JSON object is replaced whole, and a number under the right name is
    // overwritten. A member whose name differs in letter case doesn't match but is kept; it comes
    // first because jsoncpp sorts names and "L" precedes "l".
    const Case cases[] = {
        {"not JSON", "garbage{", fresh},
        {"an array", "[1,2]", fresh},
        {"the name in another letter case", "{\"Launcher\":\"" + value + "\"}",
         "{\n   \"Launcher\" : \"" + value + "\",\n   \"launcher\" : \"" + value + "\"\n}\n"},
        {"a value that is no text", "{\"launcher\":1}", fresh},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(dir / "Verify.dat", c.before);
        Json::Value record;
        // The order of the checks matters: jsoncpp raises an error when an array is asked for a
        // member, and `asString` would turn the number 1 into text instead of rejecting it.
        const bool usable = ReadVerifyRecord(path, record) && record.isObject() && record.isMember("launcher") &&
                            record["launcher"].isString() && record["launcher"].asString() == value;
        EXPECT_FALSE(usable);
        // Stores directly what an accepted dialog would lead to; the path gives the member name
        // "launcher".
        ASSERT_TRUE(StoreVerifyRecord(path, VerifyRecordMember(L"/x/Launcher.exe"), value));
        EXPECT_EQ(ReadFile(dir / "Verify.dat"), c.after);
    }
}

// Each store keeps the members already in the file, so it has to read, add and write back as one
// unit. If two of them interleaved, the later write would drop the other's member.
TEST_F(LauncherPassword, TwoLaunchersStoringAtOnceKeepBothMembers) {
    const std::wstring path = (dir / "Verify.dat").wstring();
    std::vector<std::thread> writers;
    for (int w = 0; w < 8; ++w)
        writers.emplace_back([&, w] {
            // The names run from "l0_0" to "l7_9", all different, so 8 writers with 10 stores each
            // must leave 80 members. A smaller count means a lost or failed store.
            for (int i = 0; i < 10; ++i)
                StoreVerifyRecord(path, "l" + std::to_string(w) + "_" + std::to_string(i), "V");
        });
    for (std::thread& writer : writers)
        writer.join();
    Json::Value record;
    ASSERT_TRUE(ReadVerifyRecord(path, record));
    EXPECT_EQ(record.size(), 80u);
}

// Feeds the same over-deep JSON to three readers. Each must take its ordinary path for broken
// input and also log the parse failure.
TEST_F(LauncherPassword, JsonNestedPastTheLimitIsRefusedInEveryDocument) {
    testsupport::HttpTestServer service(&testsupport::SharedTestCa());
    const std::wstring savedFolder = GetProgramFolder();
    SetProgramFolder(dir.wide());
    GetLauncherAppState().launcherPath = L"/x/Launcher.exe";
    const std::string fresh = "{\n   \"launcher\" : \"" + VerifyRecordValue(settings.m_Secretkey) + "\"\n}\n";
    struct Document {
        const char* name;
        std::function<void(const std::string& json)> read; // reads it as the launcher does and checks the outcome
    };
    const Document documents[] = {
        {"the merged-server reply",
         [](const std::string& json) {
             // Without the nested part this reply would ask for a merge to server 15, so the 0
             // shows that the whole document was refused, not just the deep member.
             EXPECT_EQ(ParseMergedServerReply(R"({"state":"1","mergetoserverid":15,"more":)" + json + "}"), 0)
                 << "no merge, as for any broken reply";
         }},
        {"the password service's reply",
         [&](const std::string& json) {
             // The length of the JSON differs with the depth, which gives each depth its own path
             // on the one service.
             const std::string path = "/deep" + std::to_string(json.size());
             service.AddPostReply(path, json, "application/json");
             settings.m_VerifyUrl = service.Url(path);
             const size_t boxesBefore = boxes.Shown().size();
             bool accepted = true;
             owner.Run({Type(L"pw"), ClickOk()}, [&] {
                 accepted = GetWindowSeams().runPasswordDialog(&owner);
                 return 0;
             });
             EXPECT_FALSE(accepted);
             ASSERT_EQ(boxes.Shown().size(), boxesBefore + 1);
             // `rfind` with position 0 looks only at the start, so this is a prefix check; the
             // quoted reply after the line break is left open.
             EXPECT_EQ(boxes.Shown().back().text.rfind(L"返回结果解析失败\n", 0), 0u);
         }},
        {"the password record",
         [&](const std::string& json) {
             WriteFile(dir / "Verify.dat", json);
             int dialogs = 0;
             // Counts the call and accepts, since the incremented counter is not 0.
             GetWindowSeams().runPasswordDialog = [&](CWnd*) { return ++dialogs != 0; };
             EXPECT_TRUE(CheckLauncherPassword(nullptr));
             EXPECT_EQ(dialogs, 1) << "treated as no record";
             EXPECT_EQ(ReadFile(dir / "Verify.dat"), fresh) << "replaced by a fresh record";
             // The real dialog has to be back before the next depth, where the password service's
             // entry runs it through the same seam.
             ResetWindowSeams();
         }},
    };
    // The first depth is one level past the limit and pins the boundary. The last would exhaust
    // the stack of a parser that recursed through a million levels before refusing.
    for (const size_t depth : {size_t{kJsonNestingLimit + 1}, size_t{1001}, size_t{1'000'000}}) {
        for (const Document& document : documents) {
            SCOPED_TRACE(std::string(document.name) + " nested " + std::to_string(depth) + " deep");
            // Its size marks where the search below starts, so a failure logged for an earlier
            // document cannot satisfy the check for this one.
            const std::string log = ReadFile(dir / "log.txt");
            document.read(testsupport::DeepJson(depth));
            // The line just logged may not be in the file yet; it has to be written out before the
            // file is read.
            FlushLog();
            EXPECT_NE(ReadFile(dir / "log.txt").find(WideToGb18030(L"JSON 解析失败"), log.size()), std::string::npos);
        }
    }
    SetProgramFolder(savedFolder);
}

TEST_F(LauncherPassword, DialogLooksAsItsTemplate) {
    owner.Run({[&](CDialog& dialog) {
                   EXPECT_EQ(dialog.GetWindowText(), L"指定登录器密码");
                   // `Type` returns a step, which is called here at once on the open dialog.
                   Type(L"secret")(dialog);
                   // Handles the pending key and paint messages first, so the picture compared
                   // with the stored reference contains the typed password field.
                   driver.PumpUntilIdle();
                   testsupport::ExpectMatchesReference(*dialog.Render(), "password_dialog");
                   dialog.Cancel();
               }},
              [&] { return GetWindowSeams().runPasswordDialog(&owner) ? 1 : 0; });
}

} // namespace
