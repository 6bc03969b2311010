#include "ui/GdipButton.h"

#include "platform/gui/controls/ControlLook.h"
#include "platform/gui/window/Dialog.h"
#include "ui/SkinImage.h"

#include <algorithm>

namespace {

// Hover: warmer and brighter (red x 1.3, green x 1.2, 0.05 added to every colour).
const gui::ColorMatrix kHoverMatrix{{
    {1.3f, 0, 0, 0, 0},
    {0, 1.2f, 0, 0, 0},
    {0, 0, 1, 0, 0},
    {0, 0, 0, 1, 0},
    {0.05f, 0.05f, 0.05f, 0, 1},
}};
// Pressed: the picture a little darker, so that a press shows as more than the one-pixel shift.
const gui::ColorMatrix kPressedMatrix{{
    {0.8f, 0, 0, 0, 0},
    {0, 0.8f, 0, 0, 0},
    {0, 0, 0.8f, 0, 0},
    {0, 0, 0, 1, 0},
    {0, 0, 0, 0, 1},
}};
// Grey: the usual luminance weights, pressed towards a middle grey and two thirds opaque, so that a disabled
// button reads as faded: a light picture does not turn into a bright silver one and a white caption dims.
const gui::ColorMatrix kGreyMatrix{{
    {0.3f * 0.55f, 0.3f * 0.55f, 0.3f * 0.55f, 0, 0},
    {0.59f * 0.55f, 0.59f * 0.55f, 0.59f * 0.55f, 0, 0},
    {0.11f * 0.55f, 0.11f * 0.55f, 0.11f * 0.55f, 0, 0},
    {0, 0, 0, 0.65f, 0},
    {0.15f, 0.15f, 0.15f, 0, 1},
}};

// A caption colour as the grey picture shows colours (the opacity left out: text has none of its own).
COLORREF GreyOf(COLORREF colour) {
    return gui::ToColorref(gui::TransformColor(gui::FromColorref(colour), kGreyMatrix));
}

// Room between a check box's picture and its caption.
constexpr int kCheckLabelGap = 4;

} // namespace

CGdipButton::CGdipButton() {
    m_map.On(WM_REFLECT_BASE + WM_CTLCOLORBTN, [this](WPARAM, LPARAM) {
        BuildStateCache();
        return 0; // no brush
    });
    m_map.On(WM_ERASEBKGND, [](WPARAM, LPARAM) { return 1; });
    m_map.On(WM_MOUSEMOVE, [this](WPARAM wParam, LPARAM lParam) {
        if (!m_bTracking) {
            TRACKMOUSEEVENT track;
            track.dwFlags = TME_LEAVE | TME_HOVER;
            track.hwndTrack = m_hWnd;
            track.dwHoverTime = 1;
            m_bTracking = ::TrackMouseEvent(&track) != FALSE;
        }
        return CButton::DefWindowProc(WM_MOUSEMOVE, wParam, lParam);
    });
    m_map.On(WM_MOUSEHOVER, [this](WPARAM, LPARAM) {
        m_bHover = true;
        Invalidate();
        m_pToolTip.reset();
        ShowToolTip();
        if (m_pToolTip)
            m_pToolTip->Update();
        return 0;
    });
    m_map.On(WM_MOUSELEAVE, [this](WPARAM, LPARAM) {
        m_bTracking = false;
        m_bHover = false;
        Invalidate();
        return 0;
    });
    m_map.On(WM_KEYUP, [this](WPARAM wParam, LPARAM lParam) {
        // Space released toggles a check box as a click does, before the owner hears of the click.
        if (wParam == VK_SPACE && m_bCheckBox && PressedByKey())
            m_bChecked = !m_bChecked;
        return CButton::DefWindowProc(WM_KEYUP, wParam, lParam);
    });
    m_map.On(WM_LBUTTONUP, [this](WPARAM wParam, LPARAM lParam) {
        RECT client;
        GetClientRect(&client);
        // The check box toggles before the click reaches the owner, so its handler reads the new state.
        if (m_bCheckBox && client.Contains({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}))
            m_bChecked = !m_bChecked;
        return CButton::DefWindowProc(WM_LBUTTONUP, wParam, lParam);
    });
}

CGdipButton::~CGdipButton() {
    DestroyWindow();
}

void CGdipButton::PreSubclassWindow() {
    AttachHwnd(m_hWnd);
    ModifyStyle(0, BS_OWNERDRAW, SWP_FRAMECHANGED);
}

bool CGdipButton::LoadImages(int imageId) {
    const int groups = m_bCheckBox ? 2 : 1;
    bool any = false;
    for (int group = 0; group < groups; ++group) {
        for (int state = 0; state < 4; ++state) {
            auto& holder = m_Images[static_cast<size_t>(group * 4 + state)];
            holder = std::make_unique<CGdiPlusBmp>();
            if (m_bSingleImage && state > 0) {
                // One picture serves the four states: it is read (and a failure reported) once.
                const CGdiPlusBmp& first = *m_Images[static_cast<size_t>(group * 4)];
                if (first.HasBitmap())
                    holder->m_pBitmap = first.m_pBitmap->Clone();
                continue;
            }
            const int id = m_bSingleImage ? imageId : imageId + state;
            any = LoadSkinImage(holder.get(), static_cast<uint32_t>(id)) || any;
        }
        imageId += 4;
    }
    return any;
}

void CGdipButton::SizeToImage() {
    const CGdiPlusBmp* image = m_Images[0] ? m_Images[0].get() : m_Images[4].get();
    if (!image)
        return;
    m_Width = image->Width();
    m_Height = image->Height();
    m_LabelWidth = 0;
    if (m_bCheckBox && m_pCaptionFont) {
        if (const std::wstring caption = CaptionText(); !caption.empty()) {
            const SIZE extent = gui::TextExtent(caption, *m_pCaptionFont);
            m_LabelWidth = kCheckLabelGap + extent.cx;
            m_Width += m_LabelWidth;
            m_Height = std::max<int32_t>(m_Height, extent.cy);
        }
    }
    ApplySize();
}

void CGdipButton::SetCaptionStyle(const CaptionStyle& style) {
    m_CaptionStyle = style;
    m_pCaptionFont.reset();
    if (style.IsSet())
        m_pCaptionFont = std::make_unique<gui::Font>(L"宋体", -style.pixelSize, style.bold);
}

std::wstring CGdipButton::CaptionText() const {
    if (!m_strCaption.empty() || !m_pCaptionFont || !m_hWnd)
        return m_strCaption;
    return GetWindowText();
}

void CGdipButton::SetEnabled(bool enabled) {
    m_bEnabled = enabled;
    if (m_hWnd)
        EnableWindow(enabled);
}

std::unique_ptr<gui::Bitmap> CGdipButton::RenderState(const CGdiPlusBmp* image, int rule) {
    auto target = std::make_unique<gui::Bitmap>(m_Width, m_Height);
    gui::Canvas canvas(*target);
    if (m_BackDC.Taken())
        if (const gui::Bitmap* back = m_BackDC.Dc().Target())
            canvas.CopyFrom(*back, 0, 0, m_Width, m_Height, 0, 0);
    if (!image->HasBitmap())
        return target;
    const gui::Bitmap& picture = *image->m_pBitmap;
    // The picture fills the control, except for the caption beside a check box.
    const RECT whole = MakeRect(0, 0, m_Width - m_LabelWidth, m_Height);
    if (rule == kPressed && m_bCheckBox)
        rule = kHover; // a check box held down looks like hover
    switch (rule) {
    case kHover:
        canvas.DrawImage(picture, whole, whole, gui::Sampling::Nearest, &kHoverMatrix);
        break;
    case kPressed:
        canvas.DrawImage(picture, MakeRect(1, 1, whole.Width(), whole.Height()), whole, gui::Sampling::Nearest,
                         &kPressedMatrix);
        break;
    case kGrey:
        canvas.DrawImage(picture, whole, whole, gui::Sampling::Nearest, &kGreyMatrix);
        break;
    default:
        canvas.DrawImage(picture, whole, MakeRect(0, 0, picture.Width(), picture.Height()), gui::Sampling::Nearest);
        break;
    }
    return target;
}

void CGdipButton::BuildStateCache() {
    if (m_bCacheBuilt || (!m_Images[0] && !m_Images[4]))
        return;
    if (!m_BackDC.Taken())
        m_BackDC.Take(*this, m_Width, m_Height);
    for (int group = 0; group < 2; ++group) {
        if (m_StateDC[static_cast<size_t>(group * 4)])
            continue;
        for (int state = 0; state < 4; ++state) {
            const size_t index = static_cast<size_t>(group * 4 + state);
            if (m_Images[index])
                m_StateDC[index] = RenderState(m_Images[index].get(), m_bSingleImage ? state : kNormal);
        }
    }
    if (!m_pCurDC)
        m_pCurDC = m_StateDC[0].get();
    m_bCacheBuilt = true;
    m_bHasChecked = m_StateDC[4] != nullptr;
}

void CGdipButton::DrawItem(DRAWITEMSTRUCT* item) {
    CDC* dc = CDC::FromHandle(item->hDC);
    if (!dc)
        return;
    auto canvas = dc->Canvas();
    if (!canvas)
        return;
    // A disabled window shows the grey picture too: it must not look like a button that can be clicked.
    const bool grey = m_bGrey || (item->itemState & ODS_DISABLED);
    m_State = grey ? kGrey : (item->itemState & ODS_SELECTED) ? kPressed : m_bHover ? kHover : kNormal;
    m_pCurDC = m_StateDC[static_cast<size_t>((m_bChecked ? 4 : 0) + m_State)].get();
    RECT client;
    GetClientRect(&client);
    if (!m_pCurDC) {
        if (m_BackDC.Taken())
            if (const gui::Bitmap* back = m_BackDC.Dc().Target())
                canvas->CopyFrom(*back, 0, 0, client.Width(), client.Height(), 0, 0);
        return;
    }
    canvas->CopyFrom(*m_pCurDC, 0, 0, client.Width(), client.Height(), 0, 0);
    if ((item->itemState & ODS_FOCUS) && !grey && gui::FocusCuesShown(*this))
        DrawFocusMark(*canvas, client);
    if (m_pCaptionFont) {
        DrawStyledCaption(*canvas, client);
    } else if (!m_strCaption.empty()) {
        // The caption moves with a pressed picture and fades with a grey one.
        const int shift = m_State == kPressed && !m_bCheckBox ? 1 : 0;
        client.left += 2 + shift;
        client.top += 5 + shift;
        const int oldMode = dc->SetBkMode(TRANSPARENT);
        const COLORREF oldColour = dc->GetTextColor();
        if (m_State == kGrey)
            dc->SetTextColor(GreyOf(oldColour));
        dc->DrawText(m_strCaption, &client, DT_CENTER | DT_VCENTER);
        dc->SetTextColor(oldColour);
        dc->SetBkMode(oldMode);
    }
}

void CGdipButton::DrawFocusMark(gui::Canvas& canvas, const RECT& client) const {
    // A dotted ring just inside the picture of a button; round the whole of a check box, caption included. It
    // is drawn in the caption's colour where the skin gives one, else in white dots with dark ones between, so that
    // it shows on light and dark pictures alike.
    const RECT ring = m_bCheckBox ? RECT{0, 0, client.right - 1, client.bottom - 1}
                                  : RECT{2, 2, client.right - 3, client.bottom - 3};
    if (ring.Width() < 4 || ring.Height() < 4)
        return;
    if (m_pCaptionFont) {
        gui::DrawFocusRing(canvas, ring, gui::FromColorref(m_CaptionStyle.colours[static_cast<size_t>(m_State)]));
        return;
    }
    constexpr gui::Argb kDark = 0xFF202020;
    canvas.FillReplace(RECT{ring.left, ring.top, ring.right + 1, ring.top + 1}, kDark);
    canvas.FillReplace(RECT{ring.left, ring.bottom, ring.right + 1, ring.bottom + 1}, kDark);
    canvas.FillReplace(RECT{ring.left, ring.top, ring.left + 1, ring.bottom + 1}, kDark);
    canvas.FillReplace(RECT{ring.right, ring.top, ring.right + 1, ring.bottom + 1}, kDark);
    gui::DrawFocusRing(canvas, ring, 0xFFFFFFFF);
}

void CGdipButton::DrawStyledCaption(gui::Canvas& canvas, RECT client) const {
    const std::wstring caption = CaptionText();
    if (caption.empty())
        return;
    // A check box held down looks like hover, its caption too.
    const int state = m_bCheckBox && m_State == kPressed ? kHover : m_State;
    const COLORREF colour = m_CaptionStyle.colours[static_cast<size_t>(state)];
    UINT format = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
    if (m_bCheckBox) {
        client.left = client.right - m_LabelWidth + kCheckLabelGap;
    } else {
        // The caption moves with the pressed picture.
        if (m_State == kPressed)
            client.Offset(1, 1);
        format |= DT_CENTER;
    }
    canvas.DrawText(caption, client, *m_pCaptionFont, gui::FromColorref(colour), format);
}

void CGdipButton::ShowToolTip() {
    if (m_strToolTip.empty())
        return;
    if (!m_pToolTip) {
        m_pToolTip = std::make_unique<CToolTipCtrl>();
        m_pToolTip->Create(this);
        m_pToolTip->Activate(TRUE);
    }
    if (m_pToolTip->GetToolCount() == 0) {
        RECT client;
        GetClientRect(&client);
        m_pToolTip->AddTool(this, m_strToolTip, &client, 1);
    }
    m_pToolTip->UpdateTipText(m_strToolTip, this, 1);
    m_pToolTip->SetDelayTime(2000);
    m_pToolTip->Activate(TRUE);
}

BOOL CGdipButton::PreTranslateMessage(MSG* msg) {
    // A double click acts as two clicks.
    if (msg->message == WM_LBUTTONDBLCLK)
        msg->message = WM_LBUTTONDOWN;
    if (m_pToolTip && m_pToolTip->m_hWnd)
        m_pToolTip->RelayEvent(msg);
    return CButton::PreTranslateMessage(msg);
}
