#include "ui/SkinImage.h"

#include "core/files/FileUtil.h"
#include "core/files/ResourceBytes.h"
#include "core/settings/TextTable.h"
#include "core/text/Logger.h"
#include "platform/msg/MessageBox.h"

#include <list>
#include <mutex>

SkinSourceRecord SkinSource;

namespace {

// How many bytes of decoded pixels are kept. Every control of a window paints its own slice of the window's
// background image, so the same large PNG is asked for about a dozen times while a window opens, with the
// window's other images in between.
constexpr size_t kDecodedBytesKept = size_t{8} << 20;

// Decodes PNG bytes, reusing the result of the same bytes decoded shortly before: a copy of pixels costs a
// small part of decoding them. Keyed by the bytes themselves, so a changed file is never served stale.
std::unique_ptr<gui::Bitmap> DecodeBytes(std::string bytes) {
    static std::mutex lock;
    // Most recently used first.
    static std::list<std::pair<std::string, std::unique_ptr<gui::Bitmap>>> recent;
    static size_t keptBytes = 0;
    const auto pixelBytes = [](const gui::Bitmap& image) {
        return static_cast<size_t>(image.Stride()) * static_cast<size_t>(image.Height());
    };
    {
        std::lock_guard guard(lock);
        for (auto it = recent.begin(); it != recent.end(); ++it)
            if (it->first == bytes) {
                recent.splice(recent.begin(), recent, it);
                return it->second->Clone();
            }
    }
    auto decoded = gui::Bitmap::DecodePng({reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()});
    if (!decoded)
        return nullptr;
    auto copy = decoded->Clone();
    const size_t size = pixelBytes(*decoded);
    if (size > kDecodedBytesKept)
        return copy;
    std::lock_guard guard(lock);
    recent.emplace_front(std::move(bytes), std::move(decoded));
    keptBytes += size;
    while (keptBytes > kDecodedBytesKept) {
        keptBytes -= pixelBytes(*recent.back().second);
        recent.pop_back();
    }
    return copy;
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
        const std::wstring path = SkinSource.m_Folder + name + SkinSource.m_Ext;
        holder->m_pBitmap = DecodeBytes(ReadFileToString(path, kImageFileLimit));
        if (holder->m_pBitmap)
            return true;
    }
    holder->m_pBitmap.reset();
    std::string bytes = LoadResourceBytes(name + L".PNG", L"PNG");
    if (!bytes.empty()) {
        holder->m_pBitmap = DecodeBytes(std::move(bytes));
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
