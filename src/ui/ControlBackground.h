#pragma once
// The two ways a skinned control paints what lies behind it.
//  - BackgroundSlice: the part of the owner window's background image under the control, loaded on the first
//    paint that needs it. A failed load is logged and reported (one box) once for that image id; later paints
//    draw nothing instead of asking again, until another id is set.
//  - ParentSnapshot: the parent's pixels under the control, copied once when the control first gets its
//    reflected colour message, and kept for the control's life.
#include "platform/gui/window/Wnd.h"
#include "ui/GdiPlusBmp.h"

class BackgroundSlice {
public:
    // Paints the slice of image `imageId` under `control` onto `dc` at the control's (0, 0): the source starts
    // at the control's place in its parent's client area plus (`offset`, `offset`) and has the control's client
    // size. False when there is nothing to paint (id 0, no window, image missing).
    bool Paint(CDC& dc, int32_t imageId, CWnd& control, int offset);
    const CGdiPlusBmp* Image() const { return m_loaded ? &m_image : nullptr; }

private:
    CGdiPlusBmp m_image;
    int32_t m_id = 0;
    bool m_loaded = false;
    bool m_failed = false;
};

class ParentSnapshot {
public:
    ParentSnapshot() = default;
    ParentSnapshot(const ParentSnapshot&) = delete;
    ParentSnapshot& operator=(const ParentSnapshot&) = delete;

    // Copies the parent's pixels under `control` (width x height) unless a snapshot exists; false when none
    // could be taken (no parent, or nothing painted yet).
    bool Take(CWnd& control, int width, int height);
    bool Taken() const { return m_taken; }
    // The context holding the snapshot (its bitmap stays selected); valid once taken.
    CDC& Dc() { return m_dc; }

private:
    CDC m_dc;
    CBitmap m_bitmap;
    bool m_taken = false;
};
