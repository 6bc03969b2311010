#pragma once
// Layout files: one small XML document per skin window that gives, per control UIID, an image id, a position, a
// size and a few further attributes. The files are GB2312 text; attribute values are kept as the document's
// bytes (UIIDs are ASCII, hints may be Chinese).
//
//   <Root>
//     <ClassProperty UIType=".." ImageID=".." PosX=".." PosY=".." SizeX=".." SizeY=".." UIID=".." AlignType=".."
//                    UIHint="..">   (only PosX/PosY are read: the window's own position)
//       <Property UIID="BtnOK" UIType="2" ImageID="1904800228" PosX=".." PosY=".." SizeX=".." SizeY=".."
//                 AlignType="0" UIHint="" />   (scroll bars, UIType 9/10, add Length, ImageUp/Down/Thumb;
//                 a control that draws its caption may add CaptionSize, CaptionBold and CaptionColors)
//     </ClassProperty>
//     <Functions />
//   </Root>
#include "ui/CaptionStyle.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

class TiXmlDocument;
class TiXmlElement;

// One control's layout; a value type.
struct CUIProperty {
    int32_t UIType = -1;
    int32_t ImageID = 0;
    int32_t PosX = 0;
    int32_t PosY = 0;
    int32_t SizeX = 0;    // a scroll bar's Length replaces it
    int32_t SizeY = 0;
    std::string UIID;
    int32_t AlignType = 0;
    std::string UIHint;   // the document's bytes
    int32_t ImageUp = 0;
    int32_t ImageDown = 0;
    int32_t ImageThumb = 0;
    bool Vertical = false;  // UIType 10; set only for UIType 9 and 10
    int32_t BgMode = 0;
    CaptionStyle Caption;   // not set unless the row gives CaptionSize and valid CaptionColors

    // Back to the values above.
    void Reset();
};

// One skin window's loaded layout.
struct WindowLayout {
    bool loaded = false;                        // true once every control row of the window was found
    std::map<std::string, CUIProperty> props;   // by UIID, byte order
    int32_t PosX = 0;                           // the ClassProperty position
    int32_t PosY = 0;

    // The control's record, or null when the layout does not place that UIID.
    const CUIProperty* Find(const std::string& uiid) const;
};

// Receives the layout loader's failure lines; the application points it at the log. Empty: lines are dropped.
extern std::function<void(const std::wstring&)> g_LogSink;

// An integer attribute read as C's atoi does: leading blanks, optional sign, digits up to the first other
// character; 0 when the attribute is missing or has no leading digits. No range check (the value wraps).
int32_t ReadIntAttribute(const TiXmlElement& element, const char* name);

// Fills `prop` from the Property of that UIID below the ClassProperty element. False when a Property without a
// UIID stands before the match, when no Property matches (except for the three UIIDs that may be missing:
// "BtnContactUs", "BtnBBS", "stcCurVersion", which give true and leave `prop` as it was), or when the match has
// no UIHint (the values read before it stay in `prop`).
bool ReadCtrlProperty(CUIProperty& prop, const TiXmlElement& classProperty, const std::string& uiid);

// Loads the window's control rows (skin tables) from a parsed document into `layout`. False without a document,
// without Root/ClassProperty, for a window number above 13, or when a control row cannot be read: then the line
// "<UIID>: 加载失败！" goes to g_LogSink and `props` is emptied. `loaded` becomes true only on success.
bool LoadWindowLayout(WindowLayout& layout, const TiXmlDocument* document, int window);

// Empties `layout`, parses the layout text (encoding from its declaration; GB2312 bytes are kept) and loads it.
// False for an empty or malformed text (nothing logged) or when LoadWindowLayout fails.
bool ParseWindowLayout(WindowLayout& layout, int window, std::string_view text);
