#pragma once
// The second base of every skinned control. The skin tables reach any control only through it: its skin
// control id (UIID), its window, its size as the skin sees it, the images it loads, and the id of the owner
// window's background image that some controls paint behind themselves.
#include "platform/gui/window/Wnd.h"
#include "ui/SkinControl.h"

#include <string>

class CGdipCtrlBase : public SkinControl {
public:
    CGdipCtrlBase() = default;
    ~CGdipCtrlBase() override = default;
    CGdipCtrlBase(const CGdipCtrlBase&) = delete;
    CGdipCtrlBase& operator=(const CGdipCtrlBase&) = delete;

    void SetUIID(const std::string& uiid) override;
    virtual void AttachHwnd(HWND hwnd) { m_hCtrlWnd = hwnd; }
    HWND GetHwnd() const override { return m_hCtrlWnd; }
    // Takes the size of the control's image; the base has none and does nothing.
    void SizeToImage() override {}
    // Resizes the control's window to m_Width x m_Height (place, Z order kept; no redraw); nothing without a
    // window.
    void ApplySize() override;
    virtual void GetSize(int& width, int& height) const {
        width = m_Width;
        height = m_Height;
    }
    virtual int GetWidth() const { return m_Width; }
    virtual int GetHeight() const { return m_Height; }
    virtual void SetSize(int width, int height) {
        m_Width = width;
        m_Height = height;
    }
    void SetWidth(int width) override { m_Width = width; }
    void SetHeight(int height) override { m_Height = height; }
    virtual void SetEnabled(bool enabled) { m_bEnabled = enabled; }
    virtual bool IsEnabled() const { return m_bEnabled; }
    virtual void SetUseLayoutSize(bool use) { m_bUseLayoutSize = use; }
    bool UseLayoutSize() const override { return m_bUseLayoutSize; }
    virtual void SetBgImageId(int32_t imageId) { m_BgImageId = imageId; }
    // Loads the control's images from `imageId` on; the base loads nothing and returns false.
    bool LoadImages(int) override { return false; }
    // Moves the control's window to a point of its parent's client area (size and Z order kept, no redraw).
    void MoveWindowTo(int x, int y) override;

    int32_t m_Width = 0;
    int32_t m_Height = 0;
    std::string m_UIID;
    HWND m_hCtrlWnd = nullptr;
    bool m_bEnabled = true;
    bool m_bUseLayoutSize = false;
    int32_t m_BgImageId = 0;
};
