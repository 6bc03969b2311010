#pragma once
// A double buffer over a target context: drawing in the target's coordinates lands in a 32-bit buffer, which
// the destructor copies to the target in one go. Over a printer context it draws on the target directly.
#include "platform/gui/window/Dc.h"

class CMemryDC : public CDC {
public:
    // Buffers `rect` of the target (the target's clip box when rect is all zeros).
    CMemryDC(CDC* target, const RECT& rect);
    // Copies the buffer to the target at the same place, unless the buffer's context was deleted first.
    ~CMemryDC() override;
    CMemryDC(const CMemryDC&) = delete;
    CMemryDC& operator=(const CMemryDC&) = delete;

    const RECT& BufferedRect() const { return m_rect; }
    bool IsBuffering() const { return m_buffering; }

private:
    CDC* m_target;
    CBitmap m_bitmap;
    HBITMAP m_oldBitmap = nullptr;
    RECT m_rect{};
    bool m_buffering = false;
};
