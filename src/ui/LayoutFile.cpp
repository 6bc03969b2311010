/*
 * Turns the XML text of one skin window's layout into records looked up by UIID. ParseWindowLayout
 * empties the target and parses the text, then LoadWindowLayout walks the window's control table
 * and has ReadCtrlProperty search the document for each UIID. The table decides what is loaded, so
 * further rows in the document are ignored. Loading is all or nothing for the controls: one
 * unreadable row empties the map and leaves the layout not loaded.
 */
#include "ui/LayoutFile.h"

#include "core/files/XmlFile.h"
#include "core/text/TextConv.h"
#include "ui/SkinTables.h"

#include <tinyxml.h>

#include <array>

std::function<void(const std::wstring&)> g_LogSink;

namespace {

// Controls that a layout may leave out; the windows that own them cope with their absence.
constexpr std::array<std::string_view, 3> kOptionalUiids = {"BtnContactUs", "BtnBBS", "stcCurVersion"};

bool IsOptional(const std::string& uiid) {
    for (std::string_view optional : kOptionalUiids) {
        if (uiid == optional)
            return true;
    }
    return false;
}

void ReportLoadFailure(const std::string& uiid) {
    if (g_LogSink)
        g_LogSink(ToWide(CP_GB18030, uiid) + L": 加载失败！");
}

// The caption style of a row; not set when the row gives none. Colours that cannot be read are logged and leave
// the style unset, so the control draws no caption rather than one in wrong colours.
CaptionStyle ReadCaptionStyle(const TiXmlElement& element, const std::string& uiid) {
    CaptionStyle style;
    const int32_t size = ReadIntAttribute(element, "CaptionSize");
    // A missing CaptionSize reads as 0, so a row without a caption ends here and logs nothing.
    if (size <= 0)
        return style;
    const char* colours = element.Attribute("CaptionColors");
    const auto parsed = ParseCaptionColours(colours ? colours : "");
    if (!parsed) {
        if (g_LogSink)
            g_LogSink(ToWide(CP_GB18030, uiid) + L": CaptionColors is not four RRGGBB colours; no caption drawn");
        return style;
    }
    // The fields are filled after the colours have parsed, so a caller gets either a complete
    // style or a default one.
    style.pixelSize = size;
    style.bold = ReadIntAttribute(element, "CaptionBold") != 0;
    style.colours = *parsed;
    return style;
}

} // namespace

void CUIProperty::Reset() {
    *this = CUIProperty{};
}

// The pointer leads into the map and dangles once props is cleared, as ParseWindowLayout does at
// the start of each load.
const CUIProperty* WindowLayout::Find(const std::string& uiid) const {
    auto it = props.find(uiid);
    return it == props.end() ? nullptr : &it->second;
}

// For " -12px" the blank is skipped, the minus noted, the digits build 1 and then 12, and "p" ends
// the loop, giving -12. One sign is accepted, so "--5" gives 0.
int32_t ReadIntAttribute(const TiXmlElement& element, const char* name) {
    const char* text = element.Attribute(name);
    if (!text)
        return 0;
    while (*text == ' ' || (*text >= '\t' && *text <= '\r'))
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    uint32_t value = 0;  // unsigned, so that an out-of-range number wraps instead of overflowing
    for (; *text >= '0' && *text <= '9'; ++text)
        value = value * 10u + static_cast<uint32_t>(*text - '0');
    // Negating as unsigned also covers -2147483648, whose magnitude does not fit an int32_t.
    return static_cast<int32_t>(negative ? 0u - value : value);
}

bool ReadCtrlProperty(CUIProperty& prop, const TiXmlElement& classProperty, const std::string& uiid) {
    const TiXmlElement* match = nullptr;
    for (const TiXmlElement* element = classProperty.FirstChildElement("Property"); element;
         element = element->NextSiblingElement("Property")) {
        const char* id = element->Attribute("UIID");
        if (!id)
            return false;
        // The comparison is exact, and the first of several rows with the same UIID wins.
        if (uiid == id) {
            match = element;
            break;
        }
    }
    if (!match)
        return IsOptional(uiid);

    // Not null here, because the search has just compared this attribute.
    prop.UIID = match->Attribute("UIID");
    prop.UIType = ReadIntAttribute(*match, "UIType");
    prop.ImageID = ReadIntAttribute(*match, "ImageID");
    prop.PosX = ReadIntAttribute(*match, "PosX");
    prop.PosY = ReadIntAttribute(*match, "PosY");
    prop.SizeX = ReadIntAttribute(*match, "SizeX");
    prop.SizeY = ReadIntAttribute(*match, "SizeY");
    prop.AlignType = ReadIntAttribute(*match, "AlignType");
    const char* hint = match->Attribute("UIHint");
    if (!hint)
        return false;
    prop.UIHint = hint;
    if (prop.UIType == 9 || prop.UIType == 10) {
        // Length replaces the SizeX read above even when it is missing, which gives 0. A vertical
        // bar keeps its length in SizeX too.
        prop.SizeX = ReadIntAttribute(*match, "Length");
        prop.ImageUp = ReadIntAttribute(*match, "ImageUp");
        prop.ImageDown = ReadIntAttribute(*match, "ImageDown");
        prop.ImageThumb = ReadIntAttribute(*match, "ImageThumb");
        prop.Vertical = prop.UIType == 10;
    }
    prop.BgMode = ReadIntAttribute(*match, "BgMode");
    // An unreadable caption does not fail the row; the control just gets the unset style.
    prop.Caption = ReadCaptionStyle(*match, uiid);
    return true;
}

bool LoadWindowLayout(WindowLayout& layout, const TiXmlDocument* document, int window) {
    if (!document)
        return false;
    const TiXmlElement* root = document->FirstChildElement("Root");
    const TiXmlElement* classProperty = root ? root->FirstChildElement("ClassProperty") : nullptr;
    if (!classProperty)
        return false;
    // Stored before the table lookup, so the position stays changed even when a later step fails.
    layout.PosX = ReadIntAttribute(*classProperty, "PosX");
    layout.PosY = ReadIntAttribute(*classProperty, "PosY");

    // The cast turns a negative number into a huge one, -1 into 4294967295, so it is refused like
    // other numbers above the range.
    const SkinWindowEntry* entry = FindSkinWindow(static_cast<uint32_t>(window));
    if (!entry)
        return false;
    for (int32_t i = 0; i < entry->ctrlCount; ++i) {
        const std::string& uiid = entry->firstCtrl[i].uiid;
        // A fresh record for each row keeps values of the previous control from leaking into this
        // one.
        CUIProperty prop;
        if (!ReadCtrlProperty(prop, *classProperty, uiid)) {
            ReportLoadFailure(uiid);
            layout.props.clear();
            return false;
        }
        // A permitted missing control lands under the empty key, so its own UIID still finds nothing.
        layout.props.insert_or_assign(prop.UIID, prop);
    }
    layout.loaded = true;
    return true;
}

bool ParseWindowLayout(WindowLayout& layout, int window, std::string_view text) {
    // Cleared before any check, so a failed reload leaves none of the old controls behind. PosX
    // and PosY keep their old values until a ClassProperty is read.
    layout.loaded = false;
    layout.props.clear();
    if (text.empty())
        return false;
    TiXmlDocument document;
    if (!ParseXmlText(document, text))
        return false;
    // The document dies with this call; the records hold their own string copies and do not point
    // into it.
    return LoadWindowLayout(layout, &document, window);
}
