// The default skin compiled into the program: its layouts must load for every skin window, place every control
// the windows register, and name only images that exist.
#include "core/files/ResourceBytes.h"
#include "core/text/TextConv.h"
#include "platform/os/Resource.h"
#include "support/TempDir.h"
#include "ui/LayoutFile.h"
#include "ui/SkinFolder.h"
#include "ui/SkinTables.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

struct Size {
    int width;
    int height;
};

// Width and height from a PNG's header; none when the bytes are not a PNG.
std::optional<Size> PngSize(const std::string& bytes) {
    static const std::string signature("\x89PNG\r\n\x1a\n", 8);
    if (bytes.size() < 24 || bytes.compare(0, 8, signature) != 0 || bytes.compare(12, 4, "IHDR") != 0)
        return std::nullopt;
    auto be32 = [&](size_t at) {
        return (static_cast<unsigned char>(bytes[at]) << 24) | (static_cast<unsigned char>(bytes[at + 1]) << 16) |
               (static_cast<unsigned char>(bytes[at + 2]) << 8) | static_cast<unsigned char>(bytes[at + 3]);
    };
    return Size{static_cast<int>(be32(16)), static_cast<int>(be32(20))};
}

std::string ImageResource(uint32_t id) {
    return LoadResourceBytes(std::to_wstring(id) + L".PNG", L"PNG");
}

class DefaultSkin : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        for (int window = 0; window < 13; ++window) {
            const std::wstring& file = FindSkinWindow(static_cast<uint32_t>(window))->layoutFile;
            texts[window] = LoadResourceBytes(file, L"XML");
            ParseWindowLayout(layouts[window], window, texts[window]);
        }
    }
    static inline std::array<std::string, 13> texts;
    static inline std::array<WindowLayout, 13> layouts;
};

TEST_F(DefaultSkin, EveryLayoutIsGb2312TextThatLoads) {
    for (int window = 0; window < 13; ++window) {
        SCOPED_TRACE(window);
        const std::string& text = texts[window];
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text.rfind(R"(<?xml version="1.0" encoding="GB2312" standalone="yes" ?>)" "\r\n", 0), 0u);
        EXPECT_EQ(text.find("\n"), text.find("\r\n") + 1) << "CRLF line ends";
        EXPECT_TRUE(layouts[window].loaded);
    }
    const CUIProperty* hint = layouts[4].Find("StcSelSaveDir");
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->UIHint, ToNarrow(CP_GB18030, std::wstring(L"请选择保存目录:")));
}

TEST_F(DefaultSkin, EveryControlRowIsPlaced) {
    const std::set<std::string> mayBeMissing = {"BtnContactUs", "BtnBBS", "stcCurVersion"};
    for (int window = 0; window < 13; ++window) {
        const SkinWindowEntry& entry = *FindSkinWindow(static_cast<uint32_t>(window));
        for (int32_t i = 0; i < entry.ctrlCount; ++i) {
            const std::string& uiid = entry.firstCtrl[i].uiid;
            EXPECT_TRUE(layouts[window].Find(uiid) || mayBeMissing.contains(uiid)) << window << " " << uiid;
        }
    }
}

// The image ids a control loads for its layout id: check boxes add the checked picture (+4), progress bars their
// fill (+1), the pop-up web dialog's frame the nine pieces from "LT" on.
std::vector<uint32_t> DerivedIds(int window, const CUIProperty& prop, SkinCtrlKind kind) {
    const auto id = static_cast<uint32_t>(prop.ImageID);
    if (prop.ImageID == 0)
        return {};
    if (kind == kSkinProgress)
        return {id, id + 1};
    if (kind == kSkinButton && prop.UIType == 3)
        return {id, id + 4};
    if (window == 7 && prop.UIID == "LT") {
        std::vector<uint32_t> ids;
        for (uint32_t i = 0; i < 9; ++i)
            ids.push_back(id + i);
        return ids;
    }
    return {id};
}

TEST_F(DefaultSkin, EveryImageALayoutOrControlNamesExists) {
    std::set<uint32_t> needed = {1904800321, 1904800322};  // the two pop-ups' backgrounds, given in code
    for (int window = 0; window < 13; ++window) {
        const SkinWindowEntry& entry = *FindSkinWindow(static_cast<uint32_t>(window));
        for (int32_t i = 0; i < entry.ctrlCount; ++i) {
            if (const CUIProperty* prop = layouts[window].Find(entry.firstCtrl[i].uiid)) {
                for (uint32_t id : DerivedIds(window, *prop, entry.firstCtrl[i].kind))
                    needed.insert(id);
            }
        }
    }
    // The images the default skin ships, whether a layout names them or not.
    for (uint32_t id : {1904800000u, 1904800004u, 1904800008u, 1904800009u, 1904800010u, 1904800014u, 1904800018u,
                        1904800022u, 1904800026u, 1904800030u, 1904800034u, 1904800060u, 1904800061u, 1904800062u,
                        1904800066u, 1904800075u, 1904800077u, 1904800082u, 1904800150u, 1904800154u, 1904800158u,
                        1904800201u, 1904800202u, 1904800206u, 1904800211u, 1904800212u, 1904800216u, 1904800220u,
                        1904800224u, 1904800228u, 1904800232u, 1904800236u, 1904800242u})
        needed.insert(id);
    for (uint32_t id = 1904800302; id <= 1904800323; ++id)
        needed.insert(id);
    EXPECT_EQ(needed.size(), 55u);
    for (uint32_t id : needed) {
        const std::optional<Size> size = PngSize(ImageResource(id));
        ASSERT_TRUE(size) << id;
        EXPECT_GT(size->width, 0) << id;
        EXPECT_GT(size->height, 0) << id;
    }
}

// The rectangle a control takes in its window: an image's size, else the layout's.
struct Box {
    std::string uiid;
    int x, y, w, h;
};

TEST_F(DefaultSkin, ControlsStayInsideTheirWindowAndDoNotOverlap) {
    // Rows that are not drawn where they stand: frame pieces (only their ids are read), position markers and
    // images the owner loads itself.
    const std::set<std::string> notPlaced = {"LT", "RT", "LB", "RB", "T", "C", "B", "L", "R",
                                             "RecentPosition", "ImgServerListMarkNew"};
    for (int window = 0; window < 13; ++window) {
        SCOPED_TRACE(window);
        // The installer's pages lie over the first page's background window.
        const WindowLayout& backgroundLayout = layouts[window == 4 || window == 5 ? 3 : window];
        const CUIProperty* background = backgroundLayout.Find("ImgBackGround");
        ASSERT_NE(background, nullptr);
        Size area{background->SizeX, background->SizeY};
        if (background->ImageID != 0)
            area = PngSize(ImageResource(static_cast<uint32_t>(background->ImageID))).value();

        std::vector<Box> boxes;
        for (const auto& [uiid, prop] : layouts[window].props) {
            if (uiid.empty() || uiid == "ImgBackGround" || notPlaced.contains(uiid))
                continue;
            Box box{uiid, prop.PosX, prop.PosY, prop.SizeX, prop.SizeY};
            if (prop.ImageID != 0) {
                const Size size = PngSize(ImageResource(static_cast<uint32_t>(prop.ImageID))).value();
                box.w = size.width;
                box.h = size.height;
            }
            if (box.w == 0 || box.h == 0)
                continue;  // kept out of sight
            EXPECT_TRUE(box.x >= 0 && box.y >= 0 && box.x + box.w <= area.width && box.y + box.h <= area.height)
                << uiid << " at " << box.x << "," << box.y << " " << box.w << "x" << box.h;
            for (const Box& other : boxes) {
                const bool apart = box.x + box.w <= other.x || other.x + other.w <= box.x ||
                                   box.y + box.h <= other.y || other.y + other.h <= box.y;
                EXPECT_TRUE(apart) << uiid << " overlaps " << other.uiid;
            }
            boxes.push_back(box);
        }
    }
}

TEST_F(DefaultSkin, AFolderWithTheSkinsFilesIsAcceptedAsSkinFolder) {
    // Operators replace the look by putting the layouts and images side by side in a skin folder.
    testsupport::TempDir dir;
    for (const platform::ResourceEntry& entry : platform::EmbeddedResources()) {
        const std::wstring type = entry.type;
        if (type == L"PNG" || (type == L"XML" && std::wstring(entry.name).starts_with(L"OrvanceUI_")))
            testsupport::WriteFile(dir.path() / std::filesystem::path(entry.name),
                                   std::string(reinterpret_cast<const char*>(entry.data), entry.size));
    }
    const std::wstring folder = dir.wide() + L"/";
    EXPECT_TRUE(SkinDirComplete(folder));
    WindowLayout layout;
    EXPECT_TRUE(ParseWindowLayout(layout, 0, testsupport::ReadFile(dir / "OrvanceUI_Main.xml")));
    EXPECT_TRUE(PngSize(testsupport::ReadFile(dir / "1904800060.PNG")));
}

} // namespace
