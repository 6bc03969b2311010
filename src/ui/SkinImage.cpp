#include "ui/SkinImage.h"

#include "core/files/ResourceBytes.h"
#include "core/settings/TextTable.h"
#include "core/text/Logger.h"
#include "platform/msg/MessageBox.h"

SkinSourceRecord SkinSource;

namespace {

std::unique_ptr<gui::Bitmap> DecodeBytes(const std::string& bytes) {
    return gui::Bitmap::DecodePng({reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()});
}

// The caption of the loader's boxes: text 3 of the text table, empty when the table is shorter.
std::wstring ErrorCaption() {
    const auto& table = GetTextTable();
    return table.size() > 3 ? table[3] : std::wstring();
}

} // namespace

bool LoadSkinImage(CGdiPlusBmp* holder, uint32_t id) {
    if (!holder)
        return false;
    const std::wstring name = std::to_wstring(id);
    if (SkinSource.m_FromFolder) {
        holder->m_pBitmap = gui::Bitmap::LoadPngFile(std::filesystem::path(SkinSource.m_Folder + name + SkinSource.m_Ext));
        if (holder->m_pBitmap)
            return true;
    }
    holder->m_pBitmap.reset();
    const std::string bytes = LoadResourceBytes(name + L".PNG", L"PNG");
    if (!bytes.empty()) {
        holder->m_pBitmap = DecodeBytes(bytes);
        if (holder->m_pBitmap)
            return true;
    }
    const std::wstring text = L"图片资源加载失败: ID=" + name + L"\r\n";
    LogLine(text);
    MessageBox(nullptr, text, ErrorCaption(), MB_OK);
    return false;
}

HBITMAP CreateDibSection32(CDC* dc, int width, int height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = 40;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    if (width < 0 || height < 0)
        return nullptr;
    void* bits = nullptr;
    return CreateDIBSection(dc ? dc->m_hDC : nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
}
