/*
 * Feeds built server lists to the parser and the file loader and checks the records, defaults and
 * refusals that come out. Most tests build a text with ServerListBuilder, run it through
 * ParsedList::Parse and compare the filled members; several also write the same text to a file and
 * expect LoadServerListFile to reach a matching verdict. Texts come out of the parser in GB18030,
 * so expected Chinese values are converted first. The program folder and the size limit are
 * process-wide settings, so whatever changes them has to put them back.
 */
#include "core/serverlist/ServerList.h"
#include "core/serverlist/ServerListData.h"
#include "core/files/ProgramFolder.h"
#include "core/text/TextConv.h"
#include "support/DebugLines.h"
#include "support/ServerListFixture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <string>
#include <vector>

namespace {

using testsupport::ServerListBuilder;
using testsupport::TempDir;
using testsupport::WriteFile;
using testsupport::XmlAttributes;

// Expected values are written as UTF-8 literals in this source, while the parsed strings hold
// GB18030 bytes; comparing the two without this conversion would fail for Chinese text.
std::string Gb(const char* utf8) {
    return Utf8ToGb18030(utf8);
}

// Everything one parse of a list gives.
struct ParsedList {
    // Kept with the results so that a test can still look at the XML tree after Parse, for example
    // to see that a refused text left no root element.
    TiXmlDocument document;
    LauncherConfig config;
    SvrGroupRoot root;
    SvrGroupList groups;
    std::string official;
    std::string testOfficial;
    std::vector<LoginSvrInfo> servers;
    std::vector<LoginSvrInfo> testServers;
    std::string skipped;

    // Runs the text stage and then the XML stage; && skips the second when the first refuses the
    // text. Nothing is cleared here, so a second call passes the old contents to the parser, which
    // has to replace them itself. A false result does not say which stage refused.
    bool Parse(const std::string& text) {
        return ParseServerListText(document, text) && ParseServerListXml(&document, config, root, groups, official,
                                                                         testOfficial, servers, testServers, skipped);
    }
};

// Lists read here never find a recent-servers file of the real program folder.
class ServerListTest : public ::testing::Test {
protected:
    // Runs before the test body, so that no list is parsed while the program folder still has its
    // usual value.
    void SetUp() override { SetProgramFolder(m_dir.wide()); }
    // The empty folder undoes SetUp, because the setting outlives the fixture and would otherwise
    // name a deleted directory.
    void TearDown() override { SetProgramFolder({}); }
    void ExpectLoadsFullList(const std::string& published);
    // GoogleTest builds a new fixture object for each test, so files written here are not seen by
    // the next one. The member is destroyed after TearDown has run.
    TempDir m_dir;
};

std::vector<std::string> Hosts(const std::vector<SvrAddrPair>& addrs) {
    std::vector<std::string> out;
    for (const SvrAddrPair& pair : addrs)
        out.push_back(pair.host + "|" + pair.port);
    return out;
}

// Checks the complete fixture list field by field, so a value stored in a neighbouring member
// shows up as a mismatch.
TEST_F(ServerListTest, FullListFillsEveryRecord) {
    ParsedList list;
    ASSERT_TRUE(list.Parse(testsupport::FullServerList().Text()));
    EXPECT_EQ(GetServerListVersion(), "20261214");

    const LauncherConfig& c = list.config;
    // Pairs a pointer to member with its expected text, so one loop can check the string options.
    // A new string option needs one more row here and a matching value in the full fixture list.
    const std::pair<std::string LauncherConfig::*, std::string> texts[] = {
        {&LauncherConfig::groupid, "7"},
        {&LauncherConfig::agentid, "agent-3"},
        {&LauncherConfig::localdir, "oem7"},
        {&LauncherConfig::officialupinfo, "http://127.0.0.1/up/UpdateInfo.XML"},
        {&LauncherConfig::updateserver, "http://127.0.0.1/oem/"},
        {&LauncherConfig::resourcedir, "\\Resource7\\"},
        {&LauncherConfig::resourcedirname, "resource7"},
        {&LauncherConfig::miniclientzip, "http://127.0.0.1/mini.zip"},
        {&LauncherConfig::introurl, "http://127.0.0.1/intro.html"},
        {&LauncherConfig::miniclient, "http://127.0.0.1/mini/"},
        {&LauncherConfig::miniclient2, "http://127.0.0.1/mini2/"},
        {&LauncherConfig::mainurl, "http://127.0.0.1/"},
        {&LauncherConfig::paymoney, "http://127.0.0.1/pay"},
        {&LauncherConfig::contactus, "http://127.0.0.1/contact"},
        {&LauncherConfig::register_, "http://127.0.0.1/register"},
        {&LauncherConfig::changepasswd, "http://127.0.0.1/changepw"},
        {&LauncherConfig::findpasswd, "http://127.0.0.1/findpw"},
        {&LauncherConfig::downloadurl, "http://127.0.0.1/download"},
        {&LauncherConfig::wndpaymoney, "http://127.0.0.1/wndpay"},
        {&LauncherConfig::wndcontactus, "http://127.0.0.1/wndcontact"},
        {&LauncherConfig::wndregister, "http://127.0.0.1/wndregister"},
        {&LauncherConfig::wndchangepasswd, "http://127.0.0.1/wndchangepw"},
        {&LauncherConfig::wndfindpasswd, "http://127.0.0.1/wndfindpw"},
        {&LauncherConfig::helpurl, "http://127.0.0.1/help"},
        {&LauncherConfig::needidno, "1"},
        {&LauncherConfig::usewndregister, "1"},
        {&LauncherConfig::cloudgatelist, "1"},
        {&LauncherConfig::userresourceid, "12"},
        {&LauncherConfig::bbsurl, "http://127.0.0.1/bbs"},
        {&LauncherConfig::complainturl, "http://127.0.0.1/complain"},
        {&LauncherConfig::chongzhitip, Gb("充值")},
        {&LauncherConfig::guanwangtip, Gb("官网")},
        {&LauncherConfig::luntantip, Gb("论坛")},
        {&LauncherConfig::bangzhutip, Gb("帮助")},
        {&LauncherConfig::leftnavurl, "http://127.0.0.1/nav"},
        {&LauncherConfig::leftnavurlparam, "a=1&b=2"},
        {&LauncherConfig::screensize, "3"},
        {&LauncherConfig::availablescreensize, "1024*768;1280*720"},
        {&LauncherConfig::oemid, "oem-9"},
        {&LauncherConfig::lognurl, "http://127.0.0.1/login"},
        {&LauncherConfig::showrecent, "1"},
        {&LauncherConfig::recordupdownloadurl, "http://127.0.0.1/record"},
        {&LauncherConfig::bindsubpackgeurl, "http://127.0.0.1/bind"},
        {&LauncherConfig::datatrackurl, "http://127.0.0.1/track"},
        {&LauncherConfig::crashstackurl, "http://127.0.0.1/crash"},
        {&LauncherConfig::wechaturl, "http://127.0.0.1/wechat"},
        {&LauncherConfig::gameclientapi, "http://127.0.0.1/api"},
    };
    // A pointer to member cannot be printed usefully, so the message gives the expected text,
    // which is what identifies the failing row.
    for (const auto& [member, expected] : texts)
        EXPECT_EQ(c.*member, expected) << "expected " << expected;
    // This option is an int and therefore cannot be a row of the string table above.
    EXPECT_EQ(c.runcountlimit, 3);

    EXPECT_EQ(list.official, "http://127.0.0.1/up1/UpdateInfo.XML");
    EXPECT_EQ(list.testOfficial, "http://127.0.0.1/test/UpdateInfo.XML");
    // A server left out of the result is reported by name, as a blank, the name and a CR LF pair;
    // the text is empty when nothing was skipped.
    EXPECT_EQ(list.skipped, Gb(" 未开放区\r\n"));

    ASSERT_EQ(list.servers.size(), 2u);
    const LoginSvrInfo& first = list.servers[0];
    EXPECT_EQ(first.id, "101");
    EXPECT_EQ(first.name, Gb("龙腾一区"));
    EXPECT_EQ(first.clientname, "longteng1");
    EXPECT_EQ(first.clientverno, "1.0.7");
    EXPECT_EQ(first.t, "0");
    // The raw address text is kept next to the split pairs, so both forms have to agree.
    EXPECT_EQ(first.ip, "10.0.0.1:7000;10.0.0.2:7000");
    EXPECT_EQ(Hosts(first.addrs), (std::vector<std::string>{"10.0.0.1|7000", "10.0.0.2|7000"}));
    EXPECT_EQ(first.flag, "new");
    EXPECT_EQ(first.groupid, "11");
    EXPECT_EQ(first.realareaid, "1001");
    EXPECT_EQ(first.res, "res1");
    EXPECT_EQ(first.userresourceid, "5");
    // Parsing leaves this pointer null; no tree item is attached at this stage.
    EXPECT_EQ(first.treeItem, nullptr);
    ASSERT_EQ(first.jumps.size(), 2u);
    EXPECT_EQ(first.jumps[0].jumpname, Gb("跳转一"));
    EXPECT_EQ(first.jumps[0].ip, "10.9.0.1:7100");
    EXPECT_EQ(Hosts(first.jumps[0].addrs), (std::vector<std::string>{"10.9.0.1|7100"}));
    EXPECT_EQ(first.jumps[0].jumpareaid, "2001");
    // The second jump has no name, yet its address and area id still belong to it: an absent name
    // leaves an empty string instead of shifting the later values.
    EXPECT_EQ(first.jumps[1].jumpname, "");
    EXPECT_EQ(first.jumps[1].ip, "10.1.0.1");
    EXPECT_EQ(first.jumps[1].jumpareaid, "2002");

    const LoginSvrInfo& second = list.servers[1];
    EXPECT_EQ(second.clientname, second.name);
    // The list-wide option userresourceid is 12 in this same list, but this server holds -1, so
    // the option's value is not copied into the server.
    EXPECT_EQ(second.userresourceid, "-1");
    // With no port in the text, the port part stays empty; no default number is filled in.
    EXPECT_EQ(Hosts(second.addrs), (std::vector<std::string>{"10.1.0.1|"}));

    // Servers whose t is 1 land in a vector of their own, which is why the main vector above holds
    // exactly two.
    ASSERT_EQ(list.testServers.size(), 1u);
    EXPECT_EQ(list.testServers[0].t, "1");
    EXPECT_EQ(list.testServers[0].name, Gb("测试服"));
}

// Covers how the ip attribute turns into addresses, with and without an address table, and how the
// comma-separated jump attributes are matched up by position.
TEST_F(ServerListTest, AddressesAndJumpsFollowTheTable) {
    struct Case {
        const char* name;
        bool withTable;
        XmlAttributes attributes;
        std::vector<std::string> hosts; // empty: the server is skipped
    };
    // In the first row the leading ';' and the trailing "; " add nothing, but the doubled ';' in
    // the middle yields an empty pair, giving three entries. An address list in which no pair has
    // a host or port skips the server, whereas one real address keeps it, along with an empty pair
    // beside it.
    const Case cases[] = {
        {"untrimmed list without table",
         false,
         {{"ip", ";1.2.3.4:7000;;5.6.7.8; "}},
         {"1.2.3.4|7000", "|", "5.6.7.8|"}},
        {"id the table lacks", true, {{"ip", "nosuch"}}, {}},
        {"empty ip", false, {{"ip", " ; "}}, {}},
        {"no ip attribute", true, {}, {}},
        {"table entry with blanks and port", true, {{"ip", "known"}}, {"1.1.1.1|80", "2.2.2.2|"}},
        {"table entry that is only a colon", true, {{"ip", "colon"}}, {}},
        {"colons without host or port", false, {{"ip", ":;:"}}, {}},
        {"a colon beside a real address", false, {{"ip", ":;1.2.3.4:1"}}, {"|", "1.2.3.4|1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServerListBuilder builder;
        if (c.withTable)
            builder.Address("known", " 1.1.1.1:80;2.2.2.2;").Address("", "9.9.9.9").Address("colon", ":");
        builder.Server("S", c.attributes);
        ParsedList list;
        // Parsing succeeds even when the only server is skipped; an unusable address drops that
        // server and not the list.
        ASSERT_TRUE(list.Parse(builder.Text()));
        if (c.hosts.empty()) {
            EXPECT_TRUE(list.servers.empty());
            EXPECT_EQ(list.skipped, " S\r\n");
        } else {
            ASSERT_EQ(list.servers.size(), 1u);
            EXPECT_EQ(Hosts(list.servers[0].addrs), c.hosts);
        }
    }

    ServerListBuilder jumps;
    jumps.Address("A", "1.0.0.1:1;1.0.0.2").Address("B", "2.0.0.1");
    // Three addresses, one name and four area ids are given on purpose. The addresses set the
    // number of jumps, so the missing names become empty and the fourth area id, 8, is dropped.
    jumps.Server("J", {{"ip", "A"}, {"jumpip", "A,B,C"}, {"jumpname", "one"}, {"jumpareaid", "5,6,7,8"}});
    ParsedList list;
    ASSERT_TRUE(list.Parse(jumps.Text()));
    ASSERT_EQ(list.servers.size(), 1u);
    const auto& j = list.servers[0].jumps;
    ASSERT_EQ(j.size(), 3u);
    EXPECT_EQ(j[0].jumpname, "one");
    EXPECT_EQ(Hosts(j[0].addrs), (std::vector<std::string>{"1.0.0.1|1", "1.0.0.2|"}));
    EXPECT_EQ(j[1].jumpname, "");
    EXPECT_EQ(j[1].jumpareaid, "6");
    // C is not in the table. Its jump keeps its place with an empty address, so names and area ids
    // of other jumps stay aligned by index; a server in the same situation would be skipped.
    EXPECT_EQ(j[2].ip, "");
    EXPECT_TRUE(j[2].addrs.empty());
}

// Guards against small lists that expand enormously. The accepted case uses the big entry 21
// times, about 630 KB of address text; 3000 jumps would come to about 90 MB and 2000 servers to
// about 60 MB, and both must be refused.
TEST_F(ServerListTest, ListsWhoseAddressTextsMultiplyPastTheBoundAreRefused) {
    // One table entry of about 30 KB (3000 addresses) that a list of under 100 KB uses again and again: without a
    // bound each use copies the text and its 3000 pairs, a quarter of a megabyte at a time.
    std::string bigList;
    // Ten bytes per address, so 3000 of them make 30,000 bytes.
    for (int i = 0; i < 3000; ++i)
        bigList += "1.1.1.1:1;";
    // Repeats the table id count times with the separator between, so uses(3, ',') gives
    // "big,big,big". A count of 0 would still give one "big", so the caller has to check for 0
    // itself.
    auto uses = [](int count, char separator) {
        std::string text = "big";
        for (int i = 1; i < count; ++i)
            text += separator + std::string("big");
        return text;
    };
    struct Case {
        const char* name;
        int servers;
        int jumpsEach;
        bool accepted;
    };
    const Case cases[] = {
        {"twenty jump entries of one server", 1, 20, true},
        {"thousands of jump entries of one server", 1, 3000, false},
        {"thousands of servers", 2000, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServerListBuilder builder;
        // The file loader needs the launcher section as well. If it were absent, loading would
        // fail for that reason and the accepted case could not pass.
        builder.Launcher("1.0", std::string(32, '0'), "http://127.0.0.1/a.exe", "").Address("big", bigList);
        for (int i = 0; i < c.servers; ++i) {
            XmlAttributes attributes{{"ip", "big"}};
            // Without jumps the attribute is left out altogether, so the third case is about the
            // number of servers alone.
            if (c.jumpsEach > 0)
                attributes.emplace_back("jumpip", uses(c.jumpsEach, ','));
            builder.Server("S", attributes);
        }
        const std::string text = builder.Text();
        // Keeps the input small, so a refusal comes from the repeated uses and not from sheer
        // length. For 3000 jumps the ids add only some 12,000 bytes to the 30,000 of the table
        // entry.
        ASSERT_LT(text.size(), 100'000u);
        ParsedList list;
        EXPECT_EQ(list.Parse(text), c.accepted);
        if (c.accepted) {
            ASSERT_EQ(list.servers.size(), 1u);
            ASSERT_EQ(list.servers[0].jumps.size(), static_cast<size_t>(c.jumpsEach));
            // The last jump still has its full 3000 pairs: an accepted list is expanded completely
            // and not cut off partway.
            EXPECT_EQ(list.servers[0].jumps.back().addrs.size(), 3000u);
        }
        const auto path = m_dir / "LoginServerList.xml";
        WriteFile(path, text);
        OrvanceInfo info;
        LauncherConfig config;
        ServerIpTable ips;
        // The loader has to apply the same bound as the direct parse, though it hands back no
        // server records.
        EXPECT_EQ(LoadServerListFile(info, config, ips, path.wstring()), c.accepted);
    }
}

// Checks how the resource folder and the run limit are normalised. Blanks and slashes of both
// kinds are stripped from the ends of the folder name; resourcedir then gets a backslash on either
// side, while resourcedirname is the bare name in lower case.
TEST_F(ServerListTest, OptionsKeepTheirFormsAndDefaults) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> options;
        std::string resourcedir;
        std::string resourcedirname;
        int runcountlimit;
    };
    const Case cases[] = {
        {"none given", {}, "\\resource2\\", "resource2", 0},
        {"name between blanks and slashes", {{"resourcedir", " /\\Res/ "}}, "\\Res\\", "res", 0},
        {"only blanks and slashes", {{"resourcedir", " // \\ "}}, "\\resource2\\", "resource2", 0},
        {"hexadecimal limit", {{"runcountlimit", "0x10"}}, "\\resource2\\", "resource2", 16},
        {"decimal limit", {{"runcountlimit", "4"}}, "\\resource2\\", "resource2", 4},
        {"limit without digits", {{"runcountlimit", "many"}}, "\\resource2\\", "resource2", 0},
        {"first of two counts", {{"resourcedir", "One"}, {"resourcedir", "Two"}}, "\\One\\", "one", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServerListBuilder builder;
        // Adds the options in the order of the row; the last case depends on it, since the first
        // of two equal elements wins.
        for (const auto& [element, value] : c.options)
            builder.Option(element, value);
        ParsedList list;
        ASSERT_TRUE(list.Parse(builder.Text()));
        EXPECT_EQ(list.config.resourcedir, c.resourcedir);
        EXPECT_EQ(list.config.resourcedirname, c.resourcedirname);
        EXPECT_EQ(list.config.runcountlimit, c.runcountlimit);
    }
}

// The list's own official update text takes precedence, but an empty one counts as not given, so
// the option of the same purpose is used.
TEST_F(ServerListTest, OfficialUpdateTextFallsBackToTheOption) {
    ParsedList emptyChild;
    ASSERT_TRUE(emptyChild.Parse(ServerListBuilder()
                                     .Option("officialupinfo", "http://option/")
                                     .OfficialUpInfo("")
                                     .Server("S", {{"ip", "1.1.1.1"}})
                                     .Text()));
    EXPECT_EQ(emptyChild.official, "http://option/");

    // Both sources are filled here, yet the result is empty: without a server in the list, neither
    // of them is taken over.
    ParsedList noServer;
    ASSERT_TRUE(noServer.Parse(
        ServerListBuilder().Option("officialupinfo", "http://option/").OfficialUpInfo("http://own/").Text()));
    EXPECT_EQ(noServer.official, "");
}

// Separates what the parser needs from what the file loader needs. Leaving out config, groups or
// serverlistv2 makes both fail, while a list without orvance still parses and fails only when
// loaded as a file.
TEST_F(ServerListTest, RequiredElementsDecideWhetherAListIsUsable) {
    struct Case {
        const char* omitted;
        bool parses;
        bool loads;
    };
    const Case cases[] = {
        {"", true, true},         {"orvance", true, false},       {"config", false, false},
        {"groups", false, false}, {"serverlistv2", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.omitted);
        ServerListBuilder builder = testsupport::FullServerList();
        // The empty name stands for the control case, in which the full list is left intact.
        if (*c.omitted != '\0')
            builder.Omit(c.omitted);
        ParsedList list;
        EXPECT_EQ(list.Parse(builder.Text()), c.parses);

        const auto path = m_dir / "LoginServerList.xml";
        // The same path is overwritten in every round, so no list from an earlier case is left to
        // be loaded.
        WriteFile(path, builder.Text());
        OrvanceInfo info;
        LauncherConfig config;
        ServerIpTable ips;
        EXPECT_EQ(LoadServerListFile(info, config, ips, path.wstring()), c.loads);
    }
}

// The file may hold the list in three forms: plain text after a leading line break, a container,
// and a container with a length header. The same checks run on each, so the form must make no
// difference to the result.
TEST_F(ServerListTest, LoadedFileGivesLauncherSectionOptionsAndTable) {
    const std::string text = testsupport::FullServerList().Text();
    for (const std::string& published :
         {"\r\n" + text, testsupport::ContainerOf(text), testsupport::ContainerWithLengthHeader(text)}) {
        SCOPED_TRACE(published.substr(0, 20));
        ExpectLoadsFullList(published);
    }
}

// The outputs start with stale entries on purpose. A loader that merged into them, or left url2
// alone, would fail here although every new value arrived.
void ServerListTest::ExpectLoadsFullList(const std::string& published) {
    const auto path = m_dir / "LoginServerList.xml";
    WriteFile(path, published);
    OrvanceInfo info;
    info.url2 = "stale";
    LauncherConfig config;
    ServerIpTable ips{{"stale", "x"}};
    // Leaves just this helper on failure, not the calling test, so the caller's loop still tries
    // the remaining forms.
    ASSERT_TRUE(LoadServerListFile(info, config, ips, path.wstring()));
    EXPECT_EQ(info.ver, "2.0.1");
    EXPECT_EQ(info.md5, "0123456789ABCDEF0123456789ABCDEF");
    EXPECT_EQ(info.url2, "http://127.0.0.1/c/Vudazezore.exe");
    // Successive calls to Next step through the addresses, so these two checks depend on their
    // order.
    EXPECT_EQ(info.urls.Next(), "http://127.0.0.1/a/Vudazezore.exe");
    EXPECT_EQ(info.urls.Next(), "http://127.0.0.1/b/Vudazezore.exe");
    EXPECT_EQ(config.groupid, "7");
    // Three entries come from the file; a surviving stale one would make it four.
    EXPECT_EQ(ips.size(), 3u);
    EXPECT_EQ(ips.count("stale"), 0u);
}

// Reuses one ParsedList, with its document and containers, for a rich list and then a minimal one.
// Whatever the second list lacks must end up empty, as no caller clears it in between.
TEST_F(ServerListTest, ParsingAgainReplacesEverything) {
    ParsedList list;
    ASSERT_TRUE(list.Parse(testsupport::FullServerList().Text()));
    ASSERT_TRUE(list.Parse(ServerListBuilder().Server("Only", {{"ip", "1.1.1.1"}}).Text()));
    ASSERT_EQ(list.servers.size(), 1u);
    EXPECT_TRUE(list.testServers.empty());
    EXPECT_TRUE(list.skipped.empty());
    EXPECT_EQ(list.testOfficial, "");
    EXPECT_TRUE(list.groups.empty());
    // The root has to let go of the old tree too; a pointer kept from the first parse would lead
    // to groups that are no longer in the list.
    EXPECT_EQ(list.root.firstChild, nullptr);
}

// The parse the engine hands the window: what kind of text it was, and the engine's options, which hold the
// values of earlier lists for options a later list leaves out and change only with a complete list.
TEST_F(ServerListTest, WholeListParseSaysWhatTheTextWasAndKeepsOptionsOnlyFromCompleteLists) {
    struct Case {
        std::string text;
        bool wellFormed;
        bool complete;
    };
    // Well-formed and complete are separate answers. The third text is valid XML but has no
    // groups, so it is incomplete and its new mainurl must not reach the kept options; the fourth
    // has what is needed and replaces it.
    const Case cases[] = {
        {"", false, false},
        {"<serverlist", false, false},
        {ServerListBuilder().Option("mainurl", "http://new/").Omit("groups").Text(), true, false},
        {ServerListBuilder().Option("mainurl", "http://new/").Server("一", {{"ip", "1.1.1.1"}}).Text(), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 60));
        // Stands for the options carried over from earlier lists. None of the texts mentions
        // paymoney, so its old value has to survive even the complete list.
        LauncherConfig kept;
        kept.mainurl = "http://old/";
        kept.paymoney = "http://pay/";
        const auto parsed = ParseWholeServerList(c.text, &kept);
        EXPECT_EQ(parsed->text, c.text);
        EXPECT_EQ(parsed->wellFormed, c.wellFormed);
        EXPECT_EQ(parsed->complete, c.complete);
        // The data object exists even for text that could not be parsed, just without servers in
        // it.
        ASSERT_NE(parsed->data, nullptr);
        EXPECT_EQ(parsed->data->m_ServerLists[0].size(), c.complete ? 1u : 0u);
        // Moves to the new address only with a complete list, so a half-usable list cannot mix its
        // options into those already in force.
        EXPECT_EQ(kept.mainurl, c.complete ? "http://new/" : "http://old/");
        EXPECT_EQ(kept.paymoney, "http://pay/");
        // The window's own options come from this list alone.
        EXPECT_EQ(parsed->data->m_LauncherConfig.paymoney, "");
    }
}

// Gives each damaged text to the direct parse and to the file loader, and both must refuse it.
TEST_F(ServerListTest, MalformedListsAreRefused) {
    const std::string good = testsupport::FullServerList().Text();
    // Widens each UTF-8 byte to one UTF-16 unit instead of decoding it. Chinese names come out
    // wrong, but tags and quotes are correct.
    std::u16string utf16;
    for (unsigned char c : testsupport::FullServerList().Utf8())
        utf16 += static_cast<char16_t>(c); // the ASCII structure is enough for the parser to see it
    // FF FE is the little-endian byte-order mark, so the low byte of each unit has to be written
    // before the high one.
    std::string utf16Bytes = "\xFF\xFE";
    for (char16_t c : utf16) {
        utf16Bytes += static_cast<char>(c & 0xFF);
        utf16Bytes += static_cast<char>(c >> 8);
    }
    // Includes the required elements, so the list cannot be refused for lacking one of them.
    std::string deep = "<root><config/><serverlistv2/><groups>";
    for (int i = 0; i < 5000; ++i)
        deep += "<group>";
    for (int i = 0; i < 5000; ++i)
        deep += "</group>";
    deep += "</groups></root>"; // well-formed: only its depth is wrong
    // The tag cut keeps five characters of the serverlistv2 tag, ending the text at "<serv",
    // whereas the first case cuts at half length wherever that falls. The container cases call for
    // a refusal both as raw list text and through the loader.
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"truncated", good.substr(0, good.size() / 2)},
        {"cut inside a tag", good.substr(0, good.find("<serverlistv2") + 5)},
        {"UTF-16", utf16Bytes},
        {"not XML", "just some words"},
        {"nested past the bound", deep},
        {"unclosed quote", "<root><config a=\"/></root>"},
        {"container with a foreign key", testsupport::ContainerWithForeignKey(good)},
        {"container cut short", testsupport::ContainerOf(good).substr(0, 1001)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ParsedList list;
        EXPECT_FALSE(list.Parse(c.text)); // a container is never taken as list text either
        const auto path = m_dir / "bad.xml";
        WriteFile(path, c.text);
        OrvanceInfo info;
        LauncherConfig config;
        ServerIpTable ips;
        EXPECT_FALSE(LoadServerListFile(info, config, ips, path.wstring()));
    }
}

// The limit is inclusive: a text of exactly that many bytes is accepted and one byte more is
// refused.
TEST_F(ServerListTest, ListTextsAboveTheSizeLimitAreRefusedBeforeParsing) {
    const std::string text = testsupport::FullServerList().Text();
    const auto path = m_dir / "LoginServerList.xml";
    WriteFile(path, text);
    struct Case {
        const char* name;
        size_t limit;
        bool accepted;
    };
    const Case cases[] = {
        {"the default limit", kDefaultServerListSizeLimit, true},
        {"a limit of exactly the text's size", text.size(), true},
        {"a limit one byte short", text.size() - 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Process-wide, so it stays in force for both the parse and the load below and has to be
        // reset after the loop.
        SetServerListSizeLimit(c.limit);
        // A new capture per case, opened before the parse, so a message from an earlier case
        // cannot satisfy the check.
        const testsupport::DebugLines log;
        ParsedList list;
        EXPECT_EQ(list.Parse(text), c.accepted);
        // No root element means that the refused text did not get as far as the XML parser.
        EXPECT_EQ(list.document.RootElement() != nullptr, c.accepted);
        OrvanceInfo info;
        LauncherConfig config;
        ServerIpTable ips;
        EXPECT_EQ(LoadServerListFile(info, config, ips, path.wstring()), c.accepted);
        // The log line is expected only on refusal, so the reason for an unused list can be found
        // in the log.
        EXPECT_EQ(log.Contains(L"bytes allowed, the list is not used"), !c.accepted);
    }
    // Reached even when checks fail, because the loop uses only EXPECT macros. An ASSERT inside it
    // would return early and leave the short limit to later tests.
    SetServerListSizeLimit(kDefaultServerListSizeLimit);
}

// Nests groups to exactly kMaxGroupDepth, the deepest level still accepted. The malformed-list
// test covers the far side with 5000 levels.
TEST_F(ServerListTest, NestingBoundLetsRealListsThrough) {
    // Quoted values may hold markup characters; they open no element.
    std::string text = "<root><config><introurl>x</introurl></config><groups>";
    std::string groups;
    // The note value contains "/>" inside quotes. A depth scan that ignored quoting would take it
    // for the end of the element and count wrongly.
    for (int i = 0; i < kMaxGroupDepth; ++i)
        groups += "<group id=\"" + std::to_string(i) + "\" note='a>b/>c'>";
    for (int i = 0; i < kMaxGroupDepth; ++i)
        groups += "</group>";
    text += groups + "</groups><serverlistv2/></root>";
    ParsedList list;
    EXPECT_TRUE(list.Parse(text));
    // Nested groups are also collected in one flat list, so the size equals the number of levels.
    EXPECT_EQ(list.groups.size(), static_cast<size_t>(kMaxGroupDepth));
}

} // namespace
