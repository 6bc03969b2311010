#pragma once
// The holder of one skin image, in which every window and control keeps its images.
#include "platform/gui/canvas/Bitmap.h"

#include <memory>

class CGdiPlusBmp {
public:
    CGdiPlusBmp() = default;
    virtual ~CGdiPlusBmp() = default;
    CGdiPlusBmp(const CGdiPlusBmp&) = delete;
    CGdiPlusBmp& operator=(const CGdiPlusBmp&) = delete;

    // The image, or none. Replacing it frees the one held before.
    std::unique_ptr<gui::Bitmap> m_pBitmap;

    bool HasBitmap() const { return m_pBitmap != nullptr; }
    // The image's size; 0 without an image.
    int Width() const { return m_pBitmap ? m_pBitmap->Width() : 0; }
    int Height() const { return m_pBitmap ? m_pBitmap->Height() : 0; }
};
