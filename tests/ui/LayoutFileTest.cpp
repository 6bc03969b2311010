/*
 * Exercises the reading of skin layout XML into a WindowLayout, whose properties are looked up by
 * control UIID. Most tests take the rows of a window from the skin table with RowsOf, damage or
 * replace one, wrap them with LayoutText and parse the result. They then look at the return value,
 * the loaded flag, the properties and the log lines that the fixture catches through g_LogSink.
 * The attribute and scroll-bar tests skip the document and call the element readers directly.
 */
#include "core/text/TextConv.h"
#include "platform/gui/canvas/GdiTypes.h"
#include "ui/LayoutFile.h"
#include "ui/SkinTables.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <string>
#include <vector>

namespace {

// A layout document in the shipped form: GB2312 declaration, CRLF line ends, one Property per given line.
std::string LayoutText(const std::vector<std::string>& properties, const std::string& classPos = R"(PosX="0" PosY="0")") {
    std::string text = "<?xml version=\"1.0\" encoding=\"GB2312\" standalone=\"yes\" ?>\r\n<Root>\r\n"
                       "    <ClassProperty UIType=\"1\" ImageID=\"0\" " + classPos +
                       " SizeX=\"1\" SizeY=\"1\" UIID=\"Test\" AlignType=\"0\" UIHint=\"\">\r\n";
    // Rows are pasted in as they come, so a caller must pass ready attribute text with its quotes
    // in place.
    for (const std::string& property : properties)
        text += "        <Property " + property + " />\r\n";
    return text + "    </ClassProperty>\r\n    <Functions />\r\n</Root>\r\n";
}

// Builds a complete row, UIHint included, because a row without that attribute is refused. Further
// attributes can be appended to the returned text.
std::string Plain(const std::string& uiid, int x = 1, int y = 2) {
    return "UIID=\"" + uiid + "\" UIType=\"2\" ImageID=\"1904800000\" PosX=\"" + std::to_string(x) + "\" PosY=\"" +
           std::to_string(y) + "\" SizeX=\"10\" SizeY=\"20\" AlignType=\"0\" UIHint=\"\"";
}

// Every control row of a window, minus the UIIDs to leave out.
std::vector<std::string> RowsOf(int window, const std::vector<std::string>& leaveOut = {}) {
    std::vector<std::string> rows;
    // The entry is dereferenced at once, so the window must be one the table knows. That is why
    // the test for the unknown window 14 borrows the rows of window 6.
    const SkinWindowEntry& entry = *FindSkinWindow(static_cast<uint32_t>(window));
    // Rows keep the table's order, and tests rely on it when they replace a row by index: in
    // window 6, row 1 is BtnOK.
    for (int32_t i = 0; i < entry.ctrlCount; ++i) {
        const std::string& uiid = entry.firstCtrl[i].uiid;
        if (std::find(leaveOut.begin(), leaveOut.end(), uiid) == leaveOut.end())
            rows.push_back(Plain(uiid));
    }
    return rows;
}

class LayoutFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The sink is global and captures this fixture, so TearDown must remove it before the
        // fixture is destroyed.
        g_LogSink = [this](const std::wstring& line) { logged.push_back(line); };
    }
    void TearDown() override { g_LogSink = nullptr; }
    std::vector<std::wstring> logged;
};

TEST_F(LayoutFile, TheThreeOptionalControlsMayBeMissing) {
    WindowLayout layout;
    ASSERT_TRUE(ParseWindowLayout(layout, 0, LayoutText(RowsOf(0, {"BtnContactUs", "BtnBBS", "stcCurVersion"}),
                                                        R"(PosX="-101" PosY="-157")")));
    EXPECT_TRUE(layout.loaded);
    // Three controls are missing yet one extra record appears, because a map keeps a single entry
    // for the empty key.
    EXPECT_EQ(layout.props.size(), 22u);  // 21 found controls plus one reset record under the empty key
    ASSERT_TRUE(layout.props.contains(""));
    EXPECT_EQ(layout.props.at("").UIType, -1);
    // A missing optional control is found as null even though the window loaded, so callers have
    // to test the pointer.
    EXPECT_EQ(layout.Find("BtnBBS"), nullptr);
    ASSERT_NE(layout.Find("BtnStartGame"), nullptr);
    EXPECT_EQ(layout.Find("BtnStartGame")->ImageID, 1904800000);
    EXPECT_EQ(layout.PosX, -101);
    EXPECT_EQ(layout.PosY, -157);
    EXPECT_TRUE(logged.empty());
}

TEST_F(LayoutFile, ABrokenControlRowDropsTheWholeWindow) {
    struct Case {
        const char* what;
        std::vector<std::string> properties;
        const wchar_t* line;
    };
    std::vector<std::string> withoutHint = RowsOf(6);
    withoutHint[1] = R"(UIID="BtnOK" UIType="2" ImageID="0" PosX="1" PosY="1" SizeX="1" SizeY="1")";
    std::vector<std::string> nameless = RowsOf(6);
    // The logged name is the control being searched for, not the faulty row. ImgBackGround and
    // BtnOK are found before the search meets the nameless row; the search for BtnCancel runs into
    // it and fails.
    nameless.insert(nameless.begin() + 2, R"(UIType="2" UIHint="")");  // after BtnOK, before BtnCancel
    const std::vector<Case> cases = {
        {"a required control is missing", RowsOf(0, {"BtnStartGame"}), L"BtnStartGame: 加载失败！"},
        {"the match has no UIHint", withoutHint, L"BtnOK: 加载失败！"},
        {"a Property without UIID before the match", nameless, L"BtnCancel: 加载失败！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        logged.clear();
        // The row count tells the cases apart: the first carries 23 rows of window 0 (24 less the
        // one left out), the others the short list of window 6.
        const int window = c.properties.size() > 10 ? 0 : 6;
        WindowLayout layout;
        // A leftover entry shows that a failed parse empties the layout instead of leaving old
        // controls behind.
        layout.props["stale"] = CUIProperty{};
        EXPECT_FALSE(ParseWindowLayout(layout, window, LayoutText(c.properties)));
        EXPECT_FALSE(layout.loaded);
        EXPECT_TRUE(layout.props.empty());
        // Comparing the whole list also proves that one failure writes exactly one line.
        EXPECT_EQ(logged, std::vector<std::wstring>{c.line});
    }
}

TEST_F(LayoutFile, UnreadableTextsFailWithoutALogLine) {
    // In turn: no text, unclosed elements, no XML, a wrong root name, and a root without a
    // ClassProperty. The fault lies in the document and not in a control, so there is no control
    // name to log.
    for (const std::string& text : {std::string(), std::string("<Root><ClassProperty>"), std::string("plain text"),
                                    std::string("<Other><ClassProperty/></Other>"), std::string("<Root/>")}) {
        WindowLayout layout;
        EXPECT_FALSE(ParseWindowLayout(layout, 6, text)) << text;
        EXPECT_FALSE(layout.loaded);
    }
    WindowLayout layout;
    EXPECT_FALSE(ParseWindowLayout(layout, 14, LayoutText(RowsOf(6))));  // no such window
    EXPECT_TRUE(logged.empty());
}

TEST_F(LayoutFile, AWindowWithoutRowsLoadsEmpty) {
    WindowLayout layout;
    // The table lists no controls for window 13, so an empty map is a success and loaded is what
    // tells it from a failure. No reset record appears either, as no optional control was missed.
    EXPECT_TRUE(ParseWindowLayout(layout, 13, LayoutText({})));
    EXPECT_TRUE(layout.loaded);
    EXPECT_TRUE(layout.props.empty());
}

TEST_F(LayoutFile, IntegerAttributesReadLikeAtoi) {
    struct Case {
        const char* text;
        int32_t value;
    };
    // Leading blanks and a sign are accepted and reading stops at the first non-digit, so "12px"
    // gives 12 and "px" gives 0. Too large a number wraps to 32 bits: 4294967297 is 2^32 + 1 and
    // gives 1.
    const std::vector<Case> cases = {{"-101", -101}, {"42", 42}, {"  +7", 7}, {"12px", 12},  {"px", 0},
                                     {"", 0},        {"-", 0},   {"1904800236", 1904800236}, {"4294967297", 1}};
    for (const Case& c : cases) {
        TiXmlElement element("Property");
        element.SetAttribute("PosX", c.text);
        EXPECT_EQ(ReadIntAttribute(element, "PosX"), c.value) << c.text;
    }
    // An absent attribute reads as 0, the same as an empty one, so the result cannot tell the two
    // apart.
    TiXmlElement element("Property");
    EXPECT_EQ(ReadIntAttribute(element, "PosX"), 0);
}

TEST_F(LayoutFile, ScrollBarsTakeTheirLengthAndImages) {
    TiXmlElement classProperty("ClassProperty");
    // Types 9 and 10 are read as scroll bars, 10 being the vertical one. Type 8 is the control
    // case: it carries the same attributes but must ignore the length and the images.
    for (const char* type : {"9", "10", "8"}) {
        TiXmlElement property("Property");
        property.SetAttribute("UIID", "ScrSvrList");
        property.SetAttribute("UIType", type);
        property.SetAttribute("SizeX", "300");
        property.SetAttribute("Length", "26");
        property.SetAttribute("ImageUp", "1904800046");
        property.SetAttribute("ImageDown", "1904800042");
        property.SetAttribute("ImageThumb", "1904800038");
        property.SetAttribute("BgMode", "3");
        property.SetAttribute("UIHint", "");
        // The element is reused, so the row of the previous round has to go; it has the same UIID
        // and would be found first. InsertEndChild stores a copy, so the local property may go out
        // of scope.
        classProperty.Clear();
        classProperty.InsertEndChild(property);
        CUIProperty prop;
        ASSERT_TRUE(ReadCtrlProperty(prop, classProperty, "ScrSvrList"));
        const bool scrollBar = std::string(type) != "8";
        SCOPED_TRACE(type);
        // For a scroll bar Length replaces SizeX, so 26 wins over 300.
        EXPECT_EQ(prop.SizeX, scrollBar ? 26 : 300);
        EXPECT_EQ(prop.ImageUp, scrollBar ? 1904800046 : 0);
        EXPECT_EQ(prop.ImageThumb, scrollBar ? 1904800038 : 0);
        EXPECT_EQ(prop.Vertical, std::string(type) == "10");
        EXPECT_EQ(prop.BgMode, 3);
    }
}

TEST_F(LayoutFile, ChineseHintsKeepTheirGb2312Bytes) {
    // GB18030 extends GB2312, so these characters get the same bytes in both and suit the declared
    // encoding.
    const std::string hint = ToNarrow(CP_GB18030, std::wstring(L"请选择保存目录:"));
    std::vector<std::string> rows = RowsOf(4);
    for (std::string& row : rows) {
        // The quotes are part of the search, so a longer id that merely contains this one would
        // not match.
        if (row.find("\"StcSelSaveDir\"") != std::string::npos)
            row = R"(UIID="StcSelSaveDir" UIType="8" ImageID="0" PosX="30" PosY="90" SizeX="120" SizeY="22" )"
                  R"(AlignType="0" Title="" UIHint=")" + hint + "\"";
    }
    WindowLayout layout;
    ASSERT_TRUE(ParseWindowLayout(layout, 4, LayoutText(rows)));
    ASSERT_NE(layout.Find("StcSelSaveDir"), nullptr);
    EXPECT_EQ(layout.Find("StcSelSaveDir")->UIHint, hint);  // the document's bytes, not converted
    EXPECT_EQ(ToWide(CP_GB18030, layout.Find("StcSelSaveDir")->UIHint), L"请选择保存目录:");
}

TEST_F(LayoutFile, UiidsMatchByteForByte) {
    // A layout that writes the id in another letter case does not place the control.
    std::vector<std::string> rows = RowsOf(6);
    rows[1] = Plain("btnok");
    WindowLayout layout;
    EXPECT_FALSE(ParseWindowLayout(layout, 6, LayoutText(rows)));
    // The line shows the table's spelling, since the table decides which ids are looked up.
    EXPECT_EQ(logged, std::vector<std::wstring>{L"BtnOK: 加载失败！"});
}

TEST_F(LayoutFile, ALaterLoadReplacesAnEarlierOne) {
    WindowLayout layout;
    ASSERT_TRUE(ParseWindowLayout(layout, 6, LayoutText(RowsOf(6))));
    std::vector<std::string> rows = RowsOf(11);
    // The same object is loaded again without being cleared by the caller; the parser must do that
    // itself.
    ASSERT_TRUE(ParseWindowLayout(layout, 11, LayoutText(rows)));
    EXPECT_EQ(layout.Find("BtnOK"), nullptr);  // nothing of the first load stays
    EXPECT_NE(layout.Find("WebShow"), nullptr);
}

} // namespace

TEST_F(LayoutFile, CaptionStylesNeedASizeAndFourColours) {
    struct Case {
        const char* attributes;
        bool set;
        bool logged;
    };
    // CaptionSize switches the style on, and then exactly four comma-separated colours of six hex
    // digits must follow, in either letter case. Without a size the colours are ignored silently;
    // with a size, bad or absent colours are logged.
    const std::vector<Case> cases = {
        {R"(CaptionSize="14" CaptionBold="1" CaptionColors="3A1C06,ffffff,D2D8E6,AAACB2")", true, false},
        {"", false, false},                                                   // a skin with baked captions
        {R"(CaptionColors="3A1C06,FFFFFF,D2D8E6,AAACB2")", false, false},   // no size: no style
        {R"(CaptionSize="13" CaptionColors="3A1C06,FFFFFF,D2D8E6")", false, true},
        {R"(CaptionSize="13" CaptionColors="3A1C06,FFFFFF,D2D8E6,AAACB2,000000")", false, true},
        {R"(CaptionSize="13" CaptionColors="3A1C06;FFFFFF;D2D8E6;AAACB2")", false, true},
        {R"(CaptionSize="13" CaptionColors="#A1C06,FFFFFF,D2D8E6,AAACB2")", false, true},
        {R"(CaptionSize="13")", false, true},
    };
    for (const Case& c : cases) {
        logged.clear();
        WindowLayout layout;
        // The attributes go on the BtnOK row alone. The parse must succeed in each case, because a
        // bad caption style costs the control its style and not the window its layout.
        ASSERT_TRUE(ParseWindowLayout(layout, 6, LayoutText({Plain("ImgBackGround"), Plain("BtnOK") + " " +
                                                             c.attributes, Plain("BtnCancel"), Plain("StcMsg")})))
            << c.attributes;
        const CaptionStyle& style = layout.Find("BtnOK")->Caption;
        EXPECT_EQ(style.IsSet(), c.set) << c.attributes;
        EXPECT_EQ(!logged.empty(), c.logged) << c.attributes;
        EXPECT_FALSE(layout.Find("BtnCancel")->Caption.IsSet()) << "a style stays with its own row";
        if (c.set) {
            EXPECT_EQ(style.pixelSize, 14);
            EXPECT_TRUE(style.bold);
            // The file writes red first, while RGB puts red in the lowest byte: 3A1C06 is stored
            // as 0x00061C3A.
            const std::array<uint32_t, 4> expected{RGB(0x3A, 0x1C, 0x06), RGB(0xFF, 0xFF, 0xFF),
                                                   RGB(0xD2, 0xD8, 0xE6), RGB(0xAA, 0xAC, 0xB2)};
            EXPECT_EQ(style.colours, expected);
        }
    }
}
