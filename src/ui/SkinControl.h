#pragma once
// What the skin tables need of a skinned control. The control base of the skinned windows implements it; the
// tables reach every control only through these operations, without knowing its class.
#include "platform/msg/Win32Types.h"

struct CaptionStyle;

#include <string>

class SkinControl {
public:
    virtual ~SkinControl() = default;

    // Takes the control's skin id (a copy of the text).
    virtual void SetUIID(const std::string& uiid) = 0;
    // The control's window; null while the control has no window yet.
    virtual HWND GetHwnd() const = 0;
    // Loads the control's images for a layout image id (and the ids the control derives from it). True when at
    // least one image loaded.
    virtual bool LoadImages(int imageId) = 0;
    // True when the layout's size wins over the size of the loaded image.
    virtual bool UseLayoutSize() const = 0;
    virtual void SetWidth(int width) = 0;
    virtual void SetHeight(int height) = 0;
    // Gives the control's window the stored width and height (nothing without a window).
    virtual void ApplySize() = 0;
    // Takes the size of the loaded image, then applies it.
    virtual void SizeToImage() = 0;
    // Moves the control's window to a point of its parent's client area, keeping its size and Z order and
    // without redrawing.
    virtual void MoveWindowTo(int x, int y) = 0;
    // The style in which the skin has the control draw its caption; given before its images load. Controls
    // that draw no caption of their own ignore it.
    virtual void SetCaptionStyle(const CaptionStyle&) {}
};
