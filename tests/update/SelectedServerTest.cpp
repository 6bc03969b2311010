/*
 * Turns one chosen server plus the launcher's configuration into the list handed to the game, and
 * checks it both in memory and as the saved "ServerList.xml". The fixture prepares a server with
 * two addresses and one jump server; a test changes a few inputs and then builds or saves again.
 * Nothing is carried over between builds except the fixture's own server, config and context, so
 * edits made earlier in a test still apply later.
 */
#include "update/SelectedServer.h"

#include "core/text/TextCipher.h"
#include "core/text/TextConv.h"
#include "support/DebugLines.h"
#include "support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>

namespace {

namespace fs = std::filesystem;

class SelectedServerTest : public ::testing::Test {
protected:
    SelectedServerTest() {
        server.id = "101";
        server.clientname = "S1";
        server.realareaid = "12";
        server.addrs = {{"1.1.1.1", "7000"}, {"2.2.2.2", "7001"}};
        JumpSvrInfo jump;
        jump.jumpname = "J";
        jump.jumpareaid = "13";
        jump.addrs = {{"3.3.3.3", "8000"}};
        server.jumps = {jump};
        config.groupid = "9";
        config.userresourceid = "7";
        context.programDir = dir.wide();
        // The save does not create this folder itself: without it, SaveSelectedServer returns
        // false, as the last test shows.
        fs::create_directories(dir / "Resource3D" / "Setting");
    }

    std::unique_ptr<GameServerList> Fill() {
        auto list = std::make_unique<GameServerList>();
        FillGameServerList(*list, config, server, "http://list/grp/oemserverlist.xml", "area", context);
        return list;
    }
    std::string SavedText() {
        // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function that
        // returns void.
        EXPECT_TRUE(SaveSelectedServer(config, server, "http://list", "", context));
        return testsupport::ReadFile(dir / "Resource3D" / "Setting" / "ServerList.xml");
    }

    testsupport::TempDir dir;
    LoginSvrInfo server;
    LauncherConfig config;
    SelectedServerContext context;
};

TEST_F(SelectedServerTest, AddressesJumpsAndOverride) {
    auto list = Fill();
    // An entry is name, address, port and real area id joined by "|", one per address. Jump
    // entries use the jump server's own name and area id.
    EXPECT_EQ(list->m_ServerInfo, (std::vector<std::string>{"S1|1.1.1.1|7000|12", "S1|2.2.2.2|7001|12"}));
    EXPECT_EQ(list->m_JumpServerInfo, (std::vector<std::string>{"J|3.3.3.3|8000|13"}));
    EXPECT_EQ(list->m_AreaID, "101");
    EXPECT_EQ(list->m_GroupResDir, "area");
    EXPECT_EQ(list->m_NeedIDNO, "1");

    // An override replaces both addresses with a single entry and loses the spaces around its
    // parts. Without a port it is ignored, so the two own addresses come back.
    context.serverAddrOverride = " 10.0.0.5 : 7000 ";
    EXPECT_EQ(Fill()->m_ServerInfo, (std::vector<std::string>{"S1|10.0.0.5|7000|12"}));
    context.serverAddrOverride = "10.0.0.5";
    EXPECT_EQ(Fill()->m_ServerInfo.size(), 2u);
}

TEST_F(SelectedServerTest, OverrideOnlyWithAPortOf1To65535) {
    const std::vector<std::string> own = {"S1|1.1.1.1|7000|12", "S1|2.2.2.2|7001|12"};
    const struct {
        const char* text;
        std::vector<std::string> written;
        bool logged;
    } cases[] = {
        {"10.0.0.5:1", {"S1|10.0.0.5|1|12"}, false},
        {"10.0.0.5:65535", {"S1|10.0.0.5|65535|12"}, false},
        {"10.0.0.5:0", own, true},
        {"10.0.0.5:65536", own, true},
        {"10.0.0.5:4294967297", own, true}, // wraps to 1 in 32 bits
        {"10.0.0.5:+80", own, true},
        {"10.0.0.5:7x", own, true},
        {"10.0.0.5:", own, false}, // one part only: not an address, as without a colon
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        testsupport::DebugLines log;
        context.serverAddrOverride = c.text;
        EXPECT_EQ(Fill()->m_ServerInfo, c.written);
        EXPECT_EQ(log.Contains(L"端口无效"), c.logged);
    }
}

TEST_F(SelectedServerTest, RegistrationAddressesOfSubPackageClients) {
    config.register_ = "http://r/?a=1&tid=";
    config.wndregister = "a; b;";
    context.promoterText = "1234";
    context.haveSettings = true;
    context.tid = "88";
    auto list = Fill();
    // The promoter text completes the open "tid=" first, then the sub-package part is appended,
    // which leaves two tid parameters. In the window addresses below, the list is split at ";",
    // the entries are trimmed and extended one by one, and the empty piece after the last ";" is
    // dropped.
    EXPECT_EQ(list->m_RegisterUrl, "http://r/?a=1&tid=1234&tid=88&subpackageid=0");
    EXPECT_EQ(list->m_WndRegisterUrl, "a&tid=88&subpackageid=0;b&tid=88&subpackageid=0");
    EXPECT_EQ(list->m_PromoterID, "88");

    // Not a sub-package client: addresses without "&tid=" stay as they are.
    context.tid = "0";
    list = Fill();
    EXPECT_EQ(list->m_WndRegisterUrl, "a; b;");
    EXPECT_EQ(list->m_PromoterID, "");
}

TEST_F(SelectedServerTest, ServerResourceIdWinsOnlyWhenSet) {
    // "-1", "0" and an empty id count as not set, so the "7" from the configuration is used.
    for (const auto& [own, expected] : std::vector<std::pair<std::string, std::string>>{
             {"-1", "7"}, {"0", "7"}, {"", "7"}, {"42", "42"}}) {
        server.userresourceid = own;
        EXPECT_EQ(Fill()->m_UserResourceID, expected) << own;
    }
}

TEST_F(SelectedServerTest, FileIsUtf8AndKeepsGb2312InsideValues) {
    // The value contains an encoding name on purpose: renaming the encoding throughout the text,
    // instead of in the XML declaration alone, would damage it.
    config.chongzhitip = WideToGb18030(L"充值提示 GB2312");
    const std::string text = SavedText();
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"", 0), 0u) << text.substr(0, 80);
    EXPECT_NE(text.find(WideToUtf8(L"充值提示 GB2312")), std::string::npos);
    EXPECT_EQ(Utf8ToWide(text).find(L'\uFFFD'), std::wstring::npos);
}

TEST_F(SelectedServerTest, MarkedListIsSavedEnciphered) {
    config.chongzhitip = WideToGb18030(L"充值");
    // Both saves write to the same path, so the plain text is read back before the second save
    // replaces it.
    const std::string plain = SavedText();
    context.listMarked = true;
    const std::string enciphered = SavedText();
    EXPECT_NE(enciphered, plain);
    std::string deciphered;
    ASSERT_TRUE(DecryptMarkedText(enciphered, deciphered));
    EXPECT_EQ(deciphered, plain);
}

TEST_F(SelectedServerTest, MissingFolderIsReportedNotCrashed) {
    fs::remove_all(dir / "Resource3D");
    EXPECT_FALSE(SaveSelectedServer(config, server, "", "", context));
}

} // namespace
