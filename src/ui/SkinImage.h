#pragma once
// Loading skin images by id: from the skin folder when one is in use, else from the program's resources
// (type "PNG", named "<id>.PNG"); and the 32-bit DIB section every double buffer draws into.
#include "platform/gui/window/Dc.h"
#include "ui/GdiPlusBmp.h"

#include <cstdint>
#include <string>

// Where skin images come from; set once by the application at start-up, read by LoadSkinImage.
struct SkinSourceRecord {
    bool m_FromFolder = false;
    std::wstring m_Folder;         // the skin folder with a final separator; empty when there is none
    std::wstring m_Ext = L".PNG";  // the image file extension
};
extern SkinSourceRecord SkinSource;

// Loads the image `id` into `holder`: the skin folder's file "<folder><id><ext>" first when m_FromFolder is
// set, else (or when that file is missing or not a PNG) the resource "<id>.PNG" of type "PNG". True when an
// image was loaded. On failure the holder is empty, the failure is logged and a message box
// "图片资源加载失败: ID=<id>\r\n" (caption: text 3 of the text table) is shown; false. False for a null holder.
bool LoadSkinImage(CGdiPlusBmp* holder, uint32_t id);

// A 32-bit bottom-up DIB section of the given size (its first row in memory is the image's bottom row); null
// for a negative or oversized size.
HBITMAP CreateDibSection32(CDC* dc, int width, int height);
