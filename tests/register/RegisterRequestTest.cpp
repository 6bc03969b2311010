/*
 * Runs registration jobs against scripted local servers and checks what was sent, shown, posted
 * and logged. A job's kind text selects a registration ("1"), a name check ("5") or an open notice
 * ("3"), and its address list is tried from left to right until a reply ends the request. The
 * fixture's Run performs the job on the test thread, then pumps the queue so that the window hooks
 * can fill m_outcome. The last test uses RegisterRequestRunner instead, to have several requests
 * in progress together.
 */
#include "register/RegisterRequest.h"

#include "../platform/RecordingWindow.h"
#include "RegisterTestUtil.h"
#include "core/system/MachineIdentity.h"
#include "core/text/Logger.h"
#include "core/text/TextConv.h"
#include "platform/msg/Payload.h"
#include "platform/msg/Timer.h"
#include "register/RegisterQuery.h"
#include "support/RegistrationServer.h"
#include "support/ScopedMachineIdentity.h"
#include "support/ScriptedMessageBoxes.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <optional>

using testsupport::RegistrationServer;
using Fault = RegistrationServer::Fault;

namespace {

// The ids 12 and 3 reappear in the queries the tests expect.
constexpr const char* kPageWithGid = "http://reg.example/register.html?gid=12&subpackageid=3";

// What a request left behind: the form's and the background window's messages, the boxes and the log.
struct Outcome {
    std::vector<std::wstring> progress; // texts of the waiting notice, in order
    int hides = 0;                      // hide-the-notice messages
    bool hiddenLast = false;            // the notice's last message hid it
    // True when no wait timer was left on the form after the request.
    bool timerStopped = false;
    bool closed = false; // the background window was told to close
    std::vector<std::wstring> boxes;
    std::string log; // UTF-8
};

// Owns the two windows a job posts to and a temporary folder for the log. The hooks write into
// m_outcome while Run pumps messages, so a test reads results from the Outcome that Run returns.
class RegisterRequestTest : public ::testing::Test {
protected:
    void SetUp() override {
        LoadTextTableOnce();
        m_form.hook = [this](UINT message, WPARAM wParam, LPARAM) -> LRESULT {
            if (message == kRegisterShowWaitingMessage) {
                // A message without a text adds no progress entry but still counts as showing the
                // notice.
                if (const auto text = platform::TakePayload<std::wstring>(wParam))
                    m_outcome.progress.push_back(*text);
                // Keeps track of order, not just of counts: a hide followed by another show leaves
                // hides at 1 and hiddenLast false.
                m_outcome.hiddenLast = false;
            } else if (message == kRegisterHideWaitingMessage) {
                ++m_outcome.hides;
                m_outcome.hiddenLast = true;
            }
            return 0;
        };
        m_background.hook = [this](UINT message, WPARAM, LPARAM) -> LRESULT {
            // Once set, the flag stays set whatever messages follow.
            m_outcome.closed |= message == kRegisterCloseMessage;
            return 0;
        };
        m_formHandle = m_form.CreateHandle();
        m_backgroundHandle = m_background.CreateHandle();
        SetLogFilePath((m_logDir / "launcher.log").wstring());
    }
    void TearDown() override {
        // The log is pointed away from the temporary folder while m_logDir still exists; members
        // are destroyed after TearDown.
        SetLogFilePath(L"");
        DestroyWindow(m_formHandle);
        DestroyWindow(m_backgroundHandle);
        // The tests share this thread's queue, and Run dispatches what it finds there, so
        // leftovers must not reach the next test.
        DrainQueue();
    }

    // Builds a job whose texts are found by position: page address, server list, kind, then an
    // optional fourth. The fourth is the whole query for a registration and the user name for a
    // name check; an open notice has none, and its list then stays at three entries.
    std::unique_ptr<RegisterJob> Job(const std::string& kind, const std::string& addresses,
                                     std::optional<std::string> fourth = std::nullopt,
                                     const std::string& page = kPageWithGid) {
        auto job = std::make_unique<RegisterJob>();
        job->form = m_formHandle;
        job->background = m_backgroundHandle;
        job->texts = {page, addresses, kind};
        if (fourth) {
            job->texts.push_back(*fourth);
        }
        return job;
    }

    // Runs the request on this thread (the form's), then delivers what it posted.
    Outcome Run(std::unique_ptr<RegisterJob> job) {
        // A test may call Run several times, so the previous results are cleared first.
        m_outcome = {};
        // Starts the form's wait timer, so that the request has a running timer to stop.
        SetTimer(m_formHandle, kRegisterWaitTimerId, 500, nullptr);
        testsupport::ScriptedMessageBoxes boxes;
        // Returns when the request is over. Its posted messages are still queued then, because
        // this same thread has to dispatch them.
        RunRegisterRequest(std::move(job));
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // Timer ticks are dropped; the outcome is built from the request's own messages.
            if (msg.message != WM_TIMER) {
                DispatchMessage(&msg);
            }
        }
        // KillTimer fails when the timer no longer exists, so a failure here means the request had
        // already stopped it.
        m_outcome.timerStopped = !KillTimer(m_formHandle, kRegisterWaitTimerId);
        for (const auto& box : boxes.Shown()) {
            EXPECT_EQ(box.caption, kApplicationTitle);
            // The request's boxes have no owner window, so they do not depend on the form still
            // being there.
            EXPECT_EQ(box.owner, nullptr);
            m_outcome.boxes.push_back(box.text);
        }
        // The log file is GB18030.
        FlushLog();
        // The log is flushed first, so lines still buffered are not missed, and converted so that
        // tests can search it with ordinary literals.
        m_outcome.log = Gb18030ToUtf8(testsupport::ReadFile(m_logDir / "launcher.log"));
        // Removing the file lets the next Run in the same test see only its own lines.
        std::filesystem::remove(m_logDir / "launcher.log");
        return m_outcome;
    }

    // Runs a registration. The short default query will do where only the scripted reply matters.
    Outcome Register(const std::string& addresses, const std::string& query = "mod=register&regtype=1") {
        return Run(Job("1", addresses, query));
    }

    RecordingWindow m_form;
    RecordingWindow m_background;
    HWND m_formHandle = nullptr;
    HWND m_backgroundHandle = nullptr;
    testsupport::TempDir m_logDir;
    Outcome m_outcome;
};

// Turns text numbers into the expected boxes. Comparing whole vectors also checks how many boxes
// there were and their order.
std::vector<std::wstring> Texts(std::initializer_list<int> indexes) {
    std::vector<std::wstring> texts;
    for (const int index : indexes) {
        texts.push_back(GetLangText(index));
    }
    return texts;
}

} // namespace

// Sends four requests to one server and reads them back in order: a registration, a name check,
// and two open notices, the second from a page without a subpackage id.
TEST_F(RegisterRequestTest, EachKindSendsItsQueryAsTheServerDecodesIt) {
    // Fixes the machine's address text, so the expected queries can be written out literally.
    testsupport::ScopedMachineIdentity machine(
        [](MachineIdentityRecord& values) { values.MacText = "0a-1b-2c-3d-4e-5f"; });
    RegisterFields fields{.account = L"player_01",
                          .password = L"p@ss word",
                          .confirmation = L"p@ss word",
                          .question = L"我的小学?",
                          .answer = L"第一 小学",
                          .trueName = L"张三",
                          .idCard = L"11010519491231002X",
                          .email = L"a.b@c.cn",
                          .phone = L"13800138000"};
    RegistrationServer server("9024");
    const std::string registerQuery = BuildRegisterQuery(fields, "12", GetMachineIdentity().MacText, "3");
    Register(server.Address(), registerQuery);
    // The space and '&' in the name would look different if this value were URL-encoded.
    Run(Job("5", server.Address(), WideToGb18030(L"名字 a&b")));
    Run(Job("3", server.Address()));
    Run(Job("3", server.Address(), std::nullopt, "http://reg.example/r?gid=12"));

    const auto requests = server.Requests();
    // The checks below index up to requests[3], so a wrong count must end the test here.
    ASSERT_EQ(requests.size(), 4u);
    for (const auto& request : requests) {
        EXPECT_TRUE(request.tokenMatches);
        EXPECT_TRUE(request.deciphered);
    }
    EXPECT_EQ(requests[0].command, kRegisterCommand);
    EXPECT_EQ(requests[0].query, registerQuery);
    // Shows the encoding itself: '_' becomes %5F, '@' becomes %40 and a space becomes '+'.
    EXPECT_TRUE(requests[0].query.starts_with("mod=register&regtype=1&UserName=player%5F01&Password=p%40ss+word&"));
    const std::map<std::string, std::wstring> expected = {
        {"UserName", fields.account},       {"Password", fields.password},
        {"Password2", fields.confirmation}, {"gid", L"12"},
        {"Question", fields.question},      {"Answer", fields.answer},
        {"truename", fields.trueName},      {"idcardnumber", fields.idCard},
        {"SafeEmail", fields.email},        {"SafeMobile", fields.phone},
        {"mac", L"0a-1b-2c-3d-4e-5f"},      {"subpackageid", L"3"},
    };
    // The server has undone the URL encoding but the values are still GB18030, so they are widened
    // before being compared with the form's entries.
    for (const auto& [name, value] : expected) {
        ASSERT_TRUE(requests[0].params.contains(name)) << name;
        EXPECT_EQ(Gb18030ToWide(requests[0].params.at(name)), value) << name;
    }
    // The name check and the open notice send their values as they are.
    EXPECT_EQ(requests[1].command, kRegisterCommand);
    EXPECT_EQ(requests[1].query, "act=check2&username=" + WideToGb18030(L"名字 a&b"));
    EXPECT_EQ(requests[2].command, kOpenNoticeCommand);
    EXPECT_EQ(requests[2].query, "OpenType=3&gid=12&mac=0a-1b-2c-3d-4e-5f&subpackageid=3");
    // Without a subpackage id on the page, the query carries 0.
    EXPECT_EQ(requests[3].query, "OpenType=3&gid=12&mac=0a-1b-2c-3d-4e-5f&subpackageid=0");
}

TEST_F(RegisterRequestTest, RegistrationRepliesShowTheirTextOrMoveToTheNextAddress) {
    struct Case {
        std::string reply;
        std::optional<int> text; // nothing: the next address is asked
    };
    // Codes must match exactly: "1" succeeds, but " 1" with a leading space moves on. The replies
    // -1 to -4 have texts for a name check, yet here they also lead to the next address.
    const Case cases[] = {
        {"1", 23},    {"9001", 24}, {"9002", 25}, {"9003", 26}, {"9004", 27}, {"9011", 28}, {"9012", 29}, {"9013", 30},
        {"9014", 31}, {"9015", 32}, {"9021", 33}, {"9022", 34}, {"9023", 34}, {"9024", 35}, {"9031", 36}, {"9041", 37},
        {"9059", 38}, {"9051", 39}, {"9052", 40}, {"9061", 41}, {"9062", 42}, {"9071", 43}, {"9032", 44}, {"-1", {}},
        {"-2", {}},   {"-3", {}},   {"-4", {}},   {"0000", {}}, {"ok", {}},   {"OK", {}},   {"9099", {}}, {" 1", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        RegistrationServer first(c.reply);
        RegistrationServer second("9002");
        const Outcome outcome = Register(first.Address() + ";" + second.Address());
        // When the first reply has no text, the second server's 9002 supplies the box, which is
        // text 25. Either way there is exactly one box.
        EXPECT_EQ(outcome.boxes, Texts({c.text.value_or(25)}));
        EXPECT_EQ(second.Requests().size(), c.text ? 0u : 1u);
        // Only a successful registration closes the background window.
        EXPECT_EQ(outcome.closed, c.reply == "1");
        EXPECT_GE(outcome.hides, 1);
        EXPECT_TRUE(outcome.timerStopped);
    }
}

TEST_F(RegisterRequestTest, AReplyStartingWithTheCodeMarkIsShownWhole) {
    // The bare reply "0000" moves on to the next address, but with a dash and a text after it the
    // reply becomes the message, prefix included.
    const std::string reply = "0000-" + WideToGb18030(L"该手机号已绑定");
    RegistrationServer first(reply);
    RegistrationServer second("9002");
    const Outcome outcome = Register(first.Address() + ";" + second.Address());
    EXPECT_EQ(outcome.boxes, std::vector<std::wstring>{L"0000-该手机号已绑定"});
    EXPECT_TRUE(second.Requests().empty());
}

TEST_F(RegisterRequestTest, NameCheckRepliesShowTheirTextAndEndTheRequest) {
    struct Case {
        std::string reply;
        std::optional<int> text;
    };
    const Case cases[] = {
        {"-1", 45}, {"-2", 46}, {"-3", 47}, {"-4", 48}, {"OK", {}}, {"ok", {}}, {"1", {}}, {"9024", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        RegistrationServer first(c.reply);
        // Would show text 48 if it were asked, so a request that wrongly moved on would also be
        // seen in the boxes.
        RegistrationServer second("-4");
        const Outcome outcome = Run(Job("5", first.Address() + ";" + second.Address(), "abcd"));
        EXPECT_EQ(outcome.boxes, c.text ? Texts({*c.text}) : std::vector<std::wstring>{});
        EXPECT_TRUE(second.Requests().empty());
        // A name check posts neither progress nor hide messages; the waiting notice belongs to
        // registrations.
        EXPECT_TRUE(outcome.progress.empty());
        EXPECT_EQ(outcome.hides, 0);
    }
}

TEST_F(RegisterRequestTest, AnyOpenNoticeReplyEndsTheRequestSilently) {
    // The same replies would show a box or move on in a registration; an open notice treats them
    // alike.
    for (const std::string reply : {"1", "-1", "9024"}) {
        RegistrationServer first(reply);
        RegistrationServer second("1");
        const Outcome outcome = Run(Job("3", first.Address() + ";" + second.Address()));
        EXPECT_TRUE(outcome.boxes.empty()) << reply;
        EXPECT_TRUE(second.Requests().empty()) << reply;
    }
}

// Runs each fault twice. With the faulty server first, the good one's success is the only box;
// with it last, its own failure is reported.
TEST_F(RegisterRequestTest, EachFaultMovesOnAndOnlyTheLastAddressFailureIsShown) {
    struct Case {
        Fault fault;
        std::optional<int> text; // shown when the faulty server is the last one; nothing: logged instead
    };
    const Case cases[] = {
        {Fault::NoGreeting, 49},    {Fault::BadGreetingLength, 50},  {Fault::BadGreetingCommand, 50},
        {Fault::ShortGreeting, 50}, {Fault::CloseBeforeReply, 52},   {Fault::SlowReply, 52},
        {Fault::ReplyTooLong, 52},  {Fault::ReplyStartsWithNul, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.fault));
        RegistrationServer faulty("9024", c.fault);
        RegistrationServer good("1");
        // Only the slow server makes the request wait for it.
        const ExchangeTimeouts timeouts = c.fault == Fault::SlowReply ? ShortWaits() : ExchangeTimeouts{};
        auto job = Job("1", faulty.Address() + ";" + good.Address(), "mod=register&regtype=1");
        job->timeouts = timeouts;
        Outcome outcome = Run(std::move(job));
        EXPECT_EQ(outcome.boxes, Texts({23}));
        EXPECT_TRUE(outcome.closed);
        EXPECT_EQ(good.Requests().size(), 1u);

        job = Job("1", good.Address() + ";" + faulty.Address(), "mod=register&regtype=1");
        // The reply -1 makes the request pass over the good server, so the faulty one is reached
        // as the last address.
        good.SetReply("-1");
        job->timeouts = timeouts;
        outcome = Run(std::move(job));
        EXPECT_EQ(outcome.boxes, c.text ? Texts({*c.text}) : std::vector<std::wstring>{});
        // A failure is either shown or logged, not both. A reply that starts with a zero byte is
        // the row that goes to the log.
        EXPECT_EQ(outcome.log.find("注册时错误:") != std::string::npos, !c.text);
        EXPECT_FALSE(outcome.closed);
        EXPECT_TRUE(outcome.timerStopped);
    }
}

TEST_F(RegisterRequestTest, RequestsThatCannotBeSentShowTheirCode) {
    // A refused port, and a server that never takes the request.
    RegistrationServer stalled("1", Fault::NeverReads);
    auto job = Job("1", RegistrationServer::RefusedAddress(), "mod=register&regtype=1");
    EXPECT_EQ(Run(std::move(job)).boxes, Texts({49}));

    // 16 << 20 is 16,777,216 letters, far more than the socket buffers take in, so sending stalls
    // until the one-second limit of ShortWaits.
    job = Job("1", stalled.Address(), "mod=register&regtype=1&UserName=" + std::string(16 << 20, 'a'));
    job->timeouts = ShortWaits();
    EXPECT_EQ(Run(std::move(job)).boxes, Texts({51}));
}

TEST_F(RegisterRequestTest, EveryEntryCountsInTheProgressButEmptyOnesMakeNoConnection) {
    RegistrationServer first("1", Fault::CloseBeforeReply);
    RegistrationServer second("9024");
    // The list has the form "A;; B" and counts as three entries: A, an empty one, and B with a
    // leading space that does not stop it from being reached.
    const Outcome outcome = Register(first.Address() + ";; " + second.Address());
    EXPECT_EQ(outcome.progress, (std::vector<std::wstring>{L"正在处理, 已完成地址1/3, 每个地址最多等待3秒.",
                                                           L"正在处理, 已完成地址2/3, 每个地址最多等待3秒.",
                                                           L"正在处理, 已完成地址3/3, 每个地址最多等待3秒."}));
    EXPECT_EQ(first.connectionCount(), 1);
    EXPECT_EQ(second.connectionCount(), 1);
    // The first server's failure is not shown, because a later address gave a usable reply.
    EXPECT_EQ(outcome.boxes, Texts({35}));
}

TEST_F(RegisterRequestTest, TheNoticeGoesAwayAtTheEndWhateverTheLastReply) {
    // A reply that sends the request on, then entries that make no attempt: the notice was shown again for them
    // and must still be taken down, once, at the very end.
    struct Case {
        std::string reply;
        std::string rest;
    };
    // What follows the reply is an empty entry, a host without a port, or nothing at all.
    const Case cases[] = {{"-1", ";"}, {"9099", ";127.0.0.1"}, {"-4", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply + " then '" + c.rest + "'");
        RegistrationServer server(c.reply);
        const Outcome outcome = Register(server.Address() + c.rest);
        // Exactly one hide: a second one, or one sent before the last show, would break this check
        // or the next.
        EXPECT_EQ(outcome.hides, 1);
        EXPECT_TRUE(outcome.hiddenLast);
        EXPECT_TRUE(outcome.timerStopped);
        EXPECT_TRUE(outcome.boxes.empty());
    }
}

TEST_F(RegisterRequestTest, ListsWithoutAnyAddressHideTheNoticeAndLogOnly) {
    for (const std::string list : {"", " ", ";", "127.0.0.1", "127.0.0.1:"}) {
        SCOPED_TRACE(list);
        const Outcome outcome = Register(list);
        EXPECT_TRUE(outcome.boxes.empty());
        EXPECT_EQ(outcome.hides, 1);
        EXPECT_TRUE(outcome.timerStopped);
        EXPECT_NE(outcome.log.find("注册时错误:"), std::string::npos);
    }
}

TEST_F(RegisterRequestTest, AnOpenNoticeWithoutGidIsRefusedBeforeAnyConnection) {
    RegistrationServer server;
    // Ids that are not plain (letters, digits, '_', '-') could add parameters to the query: refused the same way.
    for (const std::string page : {"http://reg.example/r?subpackageid=3", "?gid=12", "http://reg.example/r?gid=",
                                   "http://reg.example/r?gid=1%26mac%3Dx", "http://reg.example/r?gid=1 2",
                                   "http://reg.example/r?gid=12&subpackageid=3%26x"}) {
        EXPECT_EQ(Run(Job("3", server.Address(), std::nullopt, page)).boxes, Texts({22})) << page;
    }
    // The other kinds do not need it.
    Run(Job("5", server.Address(), "abcd", "http://reg.example/r"));
    // The one connection comes from the name check; the refused pages above made none.
    EXPECT_EQ(server.connectionCount(), 1);
}

TEST_F(RegisterRequestTest, TheRequestNeverReachesTheLog) {
    // Every address fails, so every failure path writes its line.
    RegistrationServer closing("1", Fault::CloseBeforeReply);
    RegistrationServer nul("1", Fault::ReplyStartsWithNul);
    testsupport::ScopedMachineIdentity machine(
        [](MachineIdentityRecord& values) { values.MacText = "0a-1b-2c-3d-4e-5f"; });
    RegisterFields fields;
    fields.account = L"secretuser";
    fields.password = fields.confirmation = L"Pw-9f8e7d";
    fields.idCard = L"110105194912310021";
    fields.email = L"hidden@mail.cn";
    fields.phone = L"13912345678";
    const std::string query = BuildRegisterQuery(fields, "12", GetMachineIdentity().MacText, "3");
    const Outcome outcome =
        Register(closing.Address() + ";" + RegistrationServer::RefusedAddress() + ";" + nul.Address(), query);
    // An empty log would let every search below succeed without proving anything.
    ASSERT_FALSE(outcome.log.empty());
    // The password and email are searched by their plain middle or front part, because URL
    // encoding changes '-' and '@': "Pw-9f8e7d" would appear as "Pw%2D9f8e7d".
    for (const std::string secret :
         {"secretuser", "9f8e7d", "110105194912310021", "hidden", "13912345678", "0a-1b-2c-3d-4e-5f", "mod=register"}) {
        EXPECT_EQ(outcome.log.find(secret), std::string::npos) << secret;
    }
}

TEST_F(RegisterRequestTest, AWindowThatIsGoneGetsNothing) {
    RegistrationServer server("1");
    auto job = Job("1", server.Address(), "mod=register&regtype=1");
    // The job already holds both handles, so it runs with values that no longer name a window.
    DestroyWindow(m_formHandle);
    DestroyWindow(m_backgroundHandle);
    const Outcome outcome = Run(std::move(job));
    EXPECT_TRUE(outcome.progress.empty());
    // The result is still shown, since the box needs no owner.
    EXPECT_EQ(outcome.boxes, Texts({23}));
}

TEST_F(RegisterRequestTest, RequestsRunAtOnceOnThreadsOfTheirOwn) {
    // Declared outside the inner block so that it outlives the runner and its threads.
    testsupport::ScriptedMessageBoxes boxes;
    RegistrationServer server("9024", Fault::SlowReply);
    // The delay keeps each request open for a while, so the three overlap.
    server.SetSlowReplyDelay(std::chrono::milliseconds(200));
    {
        RegisterRequestRunner runner;
        ASSERT_TRUE(runner.Start(Job("3", server.Address())));
        ASSERT_TRUE(runner.Start(Job("5", server.Address(), "abcd")));
        ASSERT_TRUE(runner.Start(Job("1", server.Address(), "mod=register&regtype=1")));
        // Waits until all three requests have arrived before the runner leaves scope. The counts
        // are read only after that, when its work must be finished.
        EXPECT_TRUE(testsupport::WaitUntil([&] { return server.Requests().size() == 3; }));
    }
    // The single box is the registration's text for 9024; the name check and the open notice show
    // nothing for that reply.
    EXPECT_EQ(boxes.Shown().size(), 1u);
    MSG msg;
    int progress = 0;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == kRegisterShowWaitingMessage) {
            ++progress;
            // Dispatching hands the message to the form's hook, which takes the text it carries.
            DispatchMessage(&msg);
        }
    }
    // One registration with one address gives one progress message.
    EXPECT_EQ(progress, 1);
}
