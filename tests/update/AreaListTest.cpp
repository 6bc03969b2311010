/*
 * Tests how an area list is loaded from a file into a map and how one server list is then picked
 * from it. LoadAreaList unpacks a container, parses its "key:value" lines and, if given a window,
 * sends it the result of the public address lookup. LocationAreaKeys turns a location into keys
 * from most to least specific, and SelectAreaServerList tries machine keys and then those against
 * the map.
 */
#include "update/AreaList.h"

#include "core/text/MaskedTexts.h"
#include "core/text/TextConv.h"
#include "platform/msg/MessageQueue.h"
#include "platform/msg/Window.h"
#include "support/RawHttpServer.h"
#include "support/ServerListFixture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace {

// Points the public-address services at a refused loopback port, so lookups fail at once and never leave
// the machine.
class AreaListTest : public ::testing::Test {
protected:
    AreaListTest() {
        for (int i = 0; i < DynUserInfoMgr::kServiceCount; ++i) {
            // The manager is global, so the old addresses are kept and put back by the destructor
            // for the tests that follow.
            previous[i] = g_DynUserInfoMgr.ServiceUrl(i);
            g_DynUserInfoMgr.SetServiceUrl(i, "https://127.0.0.1:" + std::to_string(testsupport::RefusedPort()) + "/");
        }
    }
    ~AreaListTest() override {
        for (int i = 0; i < DynUserInfoMgr::kServiceCount; ++i)
            g_DynUserInfoMgr.SetServiceUrl(i, previous[i]);
    }
    std::wstring WriteList(const std::string& name, const std::string& text) {
        testsupport::WriteFile(dir / name, text);
        return (dir / name).wstring();
    }

    testsupport::TempDir dir;
    std::string previous[DynUserInfoMgr::kServiceCount];
};

TEST_F(AreaListTest, ParsesLinesWithAnyLineEnd) {
    // A line splits at its first colon, so "k:a/b:c" gives the value "a/b:c". Lines without a
    // colon, key or value are dropped, and the second "Area" replaces the first, which leaves two
    // entries.
    const std::string lines[] = {"Area:u1;u2", "k:a/b:c", "no colon", ":nokey", "novalue:", "Area:u3", ""};
    std::string lf;
    std::string mixed;
    const char* ends[] = {"\r\n", "\r", "\n", "\r\n", "\r", "\n", ""};
    for (size_t i = 0; i < std::size(lines); ++i) {
        lf += lines[i] + (i + 1 < std::size(lines) ? "\n" : "");
        mixed += lines[i] + ends[i];
    }
    AreaMap fromLf;
    // The stale entry must be gone after loading, which shows that the map is replaced and not
    // added to.
    AreaMap fromMixed = {{"stale", "x"}};
    ASSERT_TRUE(LoadAreaList(fromLf, WriteList("lf.dat", testsupport::ContainerOf(lf)), nullptr));
    // The line break in front of the container must not keep it from being recognised.
    ASSERT_TRUE(LoadAreaList(fromMixed, WriteList("mixed.dat", "\r\n" + testsupport::ContainerOf(mixed)), nullptr));
    EXPECT_EQ(fromLf, (AreaMap{{"Area", "u3"}, {"k", "a/b:c"}}));
    EXPECT_EQ(fromMixed, fromLf);
}

TEST_F(AreaListTest, RefusesPlainMissingAndEmptyLists) {
    AreaMap map;
    EXPECT_FALSE(LoadAreaList(map, WriteList("plain.dat", "Area:u1\n"), nullptr));
    EXPECT_FALSE(LoadAreaList(map, (dir / "missing.dat").wstring(), nullptr));
    // The container itself is good here, but no line in it yields an entry, and that counts as a
    // failure too.
    EXPECT_FALSE(LoadAreaList(map, WriteList("empty.dat", testsupport::ContainerOf("no colon\n:x\n")), nullptr));
    EXPECT_TRUE(map.empty());
}

class RecordingWindow : public platform::WindowObject {
public:
    LRESULT WindowProc(UINT, WPARAM, LPARAM) override { return 0; }
};

TEST_F(AreaListTest, WindowGetsTheLookupResultAsStageEleven) {
    RecordingWindow window;
    const HWND hwnd = window.CreateHandle();
    AreaMap map;
    ASSERT_TRUE(LoadAreaList(map, WriteList("a.dat", testsupport::ContainerOf("Area:u1")), hwnd));
    MSG msg{};
    // The filter names a single message, and GetMessage waits until it arrives. The refused
    // lookups keep that wait short.
    ASSERT_TRUE(GetMessage(&msg, hwnd, 0x4FE, 0x4FE));
    // 0xB0000 is 11 shifted left by 16 bits, with a low word of 0.
    EXPECT_EQ(msg.wParam, static_cast<WPARAM>(0xB0000)); // stage 11, no complete location
    DestroyWindow(hwnd);
}

TEST(AreaSelectionTest, KeysAreTriedInOrder) {
    const std::string city = WideToGb18030(L"杭州");
    const std::string region = WideToGb18030(L"浙江");
    const std::string cityJoiner = Unmask(kMaskedAreaCityJoiner);
    const std::string regionJoiner = Unmask(kMaskedAreaRegionJoiner);
    const std::string secondIsp = Unmask(kMaskedAreaSecondIsp);
    const std::string isp = WideToGb18030(L"电信");
    DynUserInfo location{"1.2.3.4", "CN", region, city, isp};

    // Five city keys come first, then the same five forms for the region, then the country. Within
    // a group, the provider forms precede the bare name.
    EXPECT_EQ(LocationAreaKeys(location),
              (std::vector<std::string>{city + cityJoiner + isp, city + isp, city + secondIsp, city + cityJoiner, city,
                                        region + regionJoiner + isp, region + isp, region + secondIsp,
                                        region + regionJoiner, region, "CN"}));
    // With an address but no place, the default key is the one key left. Without an address, as
    // checked next, there are no keys at all, however complete the rest is.
    EXPECT_EQ(LocationAreaKeys({"1.2.3.4", "", "", "", ""}),
              (std::vector<std::string>{Unmask(kMaskedAreaDefaultKey)}));
    EXPECT_TRUE(LocationAreaKeys({"", "CN", region, city, isp}).empty());

    struct Case {
        const char* name;
        AreaMap map;
        std::string expected; // empty: no match
    };
    const std::vector<Case> cases = {
        {"machine key wins", {{"MAC", "m"}, {city, "c"}, {"CN", "n"}}, "m"},
        {"city before region", {{region + regionJoiner + isp, "r"}, {city, "c"}}, "c"},
        {"empty value is no match", {{city + cityJoiner + isp, ""}, {city + isp, "ci"}}, "ci"},
        {"country last", {{"CN", "n"}, {"other", "o"}}, "n"},
        {"nothing matches", {{"other", "o"}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MultiUrlCfg list("old1;old2");
        // Moves the list off its start, so a failed selection is tried on a list already in use.
        list.Next();
        const bool matched = SelectAreaServerList(c.map, list, {"", "MAC", "DISK"}, location, "grp");
        EXPECT_EQ(matched, !c.expected.empty());
        // Without a match the old list text must survive, so the caller still has servers to try.
        EXPECT_EQ(list.listText, matched ? c.expected : "old1;old2");
    }
}

TEST(AreaSelectionTest, PlaceholderIsReplacedEverywhereAndTheListStartsAgain) {
    const std::string holder = Unmask(kMaskedAreaGroupHolder);
    MultiUrlCfg list("old");
    // One entry is used up first. If the position survived the selection, the first Next below
    // would skip the address on host a.
    list.Next();
    ASSERT_TRUE(SelectAreaServerList({{"K", "http://a/" + holder + "/l.xml;http://b/" + holder + "/l.xml"}}, list,
                                     {"K"}, {}, "grp"));
    EXPECT_EQ(list.Next(), "http://a/grp/l.xml");
    EXPECT_EQ(list.Next(), "http://b/grp/l.xml");
}

} // namespace
