/*
 * Checks, row by row, when CheckLauncherVersion asks for a new launcher and which log lines
 * explain the answer. Each row sets a published version, digest and address on a fresh engine, to
 * be compared with a running launcher of version 1 and, where a built-in list is attached, with
 * the address in it.
 */
#include "EngineTestFixture.h"

#include "support/OperatorSite.h"

namespace updatetest {
namespace {

using testsupport::Md5Text;

// The cast to unsigned char matters because std::tolower is undefined for negative values other
// than EOF.
std::string Lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

TEST(LauncherVersion, DecisionTable) {
    const std::string running = Md5Text("launcher v1");
    const std::string other = Md5Text("launcher v2");
    // Versions are compared as text, so "1.0" differs from "1" and replaces even with equal
    // digests. With equal versions the digest decides. A changed address alone does not replace;
    // it only adds the forced line when the digest differs too.
    struct Case {
        const char* name;
        std::string published;
        std::string publishedMd5;
        std::string builtInUrl; // empty: no built-in list
        bool subPackage;
        std::string clientVersionMd5;
        bool replace;
        bool forcedLine;
        bool latestLine;
    } cases[] = {
        {"version text differs", "1.0", running, "http://a/l.exe", false, "", true, false, false},
        {"same digest, changed address", "1", running, "http://old/l.exe", false, "", false, false, true},
        {"same digest in lower case", "1", Lower(running), "http://a/l.exe", false, "", false, false, true},
        {"other digest, same address", "1", other, "http://a/l.exe", false, "", true, false, false},
        {"other digest, changed address", "1", other, "http://old/l.exe", false, "", true, true, false},
        {"other digest, no built-in list", "1", other, "", false, "", true, false, false},
        {"sub-package: ClientVersion digest decides", "1", other, "http://a/l.exe", true, running, false, false, true},
        {"sub-package: ClientVersion digest differs", "1", running, "http://a/l.exe", true, other, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineEnvironment env;
        // A non-empty m_TID makes this a sub-package, for which the digest in ClientVersion counts
        // instead of the one in LauncherInfo.
        if (c.subPackage)
            env.settings.m_TID = "5";
        // Without a built-in list there is no address to compare with, so the address counts as
        // unchanged.
        if (!c.builtInUrl.empty()) {
            testsupport::ServerListBuilder builtIn = testsupport::FullServerList();
            builtIn.Launcher("1", running, c.builtInUrl, "");
            SetAttachedTexts("", builtIn.Text());
        }
        RecordingEngine engine;
        engine.LauncherInfo().ver = c.published;
        engine.LauncherInfo().md5 = c.publishedMd5;
        engine.LauncherInfo().urls = MultiUrlCfg("http://a/l.exe");
        engine.ClientVersion().md5 = c.clientVersionMd5;

        EXPECT_EQ(engine.CheckLauncherVersion(), c.replace);
        EXPECT_EQ(engine.LauncherUrlChanged(), c.builtInUrl == "http://old/l.exe");
        EXPECT_EQ(env.LogCount(L"版本: 老[1]/新[" + Utf8ToWide(c.published) + L"]"), 1u);
        EXPECT_EQ(env.LogCount(L"登录器更新地址改变，强制更新"), c.forcedLine ? 1u : 0u);
        EXPECT_EQ(env.LogCount(L"登录器已经是最新版本"), c.latestLine ? 1u : 0u);
        const std::wstring log = env.Log();
        const size_t subLine = log.find(L"子包，使用ClientVersion中的md5判断是否需要更新");
        const size_t md5Line = log.find(L"MD5: 老[");
        // A differing version text settles the matter before digests are compared, so "1.0" leaves
        // no MD5 line.
        EXPECT_EQ(md5Line != std::wstring::npos, c.published == "1");
        EXPECT_EQ(subLine != std::wstring::npos, c.subPackage);
        if (c.subPackage) {
            // The note about the digest's source has to come before the digests themselves.
            EXPECT_LT(subLine, md5Line);
        }
    }
}

} // namespace
} // namespace updatetest
