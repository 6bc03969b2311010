/*
 * Builds and runs a modal message box whose size and look come from the skin. ShowMsgBox registers
 * the template, fills in the text and options and then runs the dialog. While the window is being
 * created the background image is loaded, and OnInitDialog then places the window by that image's
 * size and lays out the controls. The buttons end the dialog with the value ShowMsgBox returns,
 * and destroying the window takes the controls out of the skin table again.
 */
#include "ui/MsgBox.h"

#include "core/text/Logger.h"
#include "platform/gui/window/Shell.h"
#include "platform/gui/window/WorkArea.h"
#include "ui/LayeredWindow.h"
#include "ui/LayoutFile.h"
#include "ui/SkinImage.h"
#include "ui/SkinTables.h"

namespace {

constexpr int kMessageFontHeight = 14;

} // namespace

void RegisterMsgBoxTemplate() {
    if (FindDialogTemplate(CMsgBox::kTemplateId))
        return;
    DialogTemplate box;
    box.style = WS_POPUP;
    box.size = {279, 146}; // 186 x 90 dialog units; the window takes the background image's size
    box.items = {
        {L"Button", CMsgBox::kOkId, MakeRect(60, 110, 75, 22), WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON, L"确定"},
        {L"Button", CMsgBox::kCancelId, MakeRect(150, 110, 75, 22), WS_CHILD | WS_VISIBLE, L"取消"},
        {L"Static", CMsgBox::kMessageId, MakeRect(20, 20, 240, 80), WS_CHILD | WS_VISIBLE, L"您确定退出<<微端>>吗？"},
    };
    RegisterDialogTemplate(CMsgBox::kTemplateId, box);
}

CMsgBox::CMsgBox(CWnd* parent) : CDialog(kTemplateId, parent), m_pParent(parent) {
    // Returning -1 makes the window creation fail. PlaceWindow can therefore use m_pBackground
    // without a test: it runs only after the image was loaded.
    m_map.On(WM_CREATE, [this](WPARAM, LPARAM) -> LRESULT { return LoadBackground() ? 0 : -1; });
    m_map.On(WM_ERASEBKGND, [this](WPARAM wParam, LPARAM) -> LRESULT {
        CDC* dc = CDC::FromHandle(reinterpret_cast<HDC>(wParam));
        if (dc && m_pBackground && m_pBackground->HasBitmap())
            if (auto canvas = dc->Canvas()) {
                RECT client;
                GetClientRect(&client);
                canvas->DrawImage(*m_pBackground->m_pBitmap, client,
                                  MakeRect(0, 0, m_pBackground->Width(), m_pBackground->Height()),
                                  gui::Sampling::Smooth);
            }
        // Tells the system the background is done, so it is not filled with a brush first, which
        // would flicker.
        return 1;
    });
    m_map.On(WM_DESTROY, [this](WPARAM wParam, LPARAM lParam) {
        // The skin table must not keep pointers to the controls of a box that is gone.
        RegisterSkinControl(kSkinWindow, "BtnOK", nullptr);
        RegisterSkinControl(kSkinWindow, "BtnCancel", nullptr);
        RegisterSkinControl(kSkinWindow, "StcMsg", nullptr);
        const LRESULT result = CDialog::DefWindowProc(WM_DESTROY, wParam, lParam);
        m_pBackground.reset();
        return result;
    });
    // The position is in screen coordinates and may be negative on a monitor left of or above the
    // main one; the GET_X_LPARAM and GET_Y_LPARAM macros keep the sign.
    m_map.On(WM_NCHITTEST, [this](WPARAM wParam, LPARAM lParam) {
        return BgWndOnNcHitTest(*this, {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)},
                                CDialog::DefWindowProc(WM_NCHITTEST, wParam, lParam));
    });
    m_map.OnCommand(kOkId, BN_CLICKED, [this] { EndDialog(IDOK); });
    m_map.OnCommand(kCancelId, BN_CLICKED, [this] { EndDialog(IDCANCEL); });
}

// The window is destroyed here, while the members still exist, because the WM_DESTROY handler uses
// them.
CMsgBox::~CMsgBox() {
    DestroyWindow();
}

// Before the window exists the text is only stored; ApplyLayout hands it to the control later.
void CMsgBox::SetMessage(const std::wstring& text) {
    m_strMessage = text;
    if (m_stcMsg.m_hWnd) {
        m_stcMsg.m_strText = text;
        m_stcMsg.Invalidate();
    }
}

bool CMsgBox::LoadBackground() {
    m_pBackground = std::make_unique<CGdiPlusBmp>();
    const WindowLayout* layout = LoadedSkinLayout(kSkinWindow);
    const CUIProperty* image = layout ? layout->Find("ImgBackGround") : nullptr;
    // An image number of 0 counts as no image.
    if (!image || image->ImageID == 0) {
        // Without its image the box would have no size and could not be seen; it does not open.
        LogLine(L"message box: the skin names no background image; the box is not shown");
        return false;
    }
    m_BgImageId = image->ImageID;
    return LoadSkinImage(m_pBackground.get(), static_cast<uint32_t>(m_BgImageId));
}

void CMsgBox::PlaceWindow() {
    RECT reference{};
    if (m_pParent && m_pParent->m_hWnd)
        m_pParent->GetWindowRect(&reference);
    else
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &reference, 0);
    const int width = m_pBackground->Width();
    const int height = m_pBackground->Height();
    // Centred across; twice as much room above the box as below it.
    const int x = reference.left + (reference.Width() - width) / 2;
    // With a work area 1040 high and a box 146 high, 894 remain: 596 go above the box and 298
    // below.
    const int y = reference.top + (reference.Height() - height) * 2 / 3;
    RECT place{x, y, x + width, y + height};
    // Without a parent a box larger than the work area keeps its caption and close button on the screen.
    if (!(m_pParent && m_pParent->m_hWnd))
        place = gui::KeptInside(place, reference);
    SetWindowPos(static_cast<HWND>(nullptr), place.left, place.top, width, height, SWP_NOZORDER | SWP_NOREDRAW);
}

void CMsgBox::DoDataExchange(CDataExchange* dx) {
    DDX_Control(dx, kOkId, m_btnOk);
    DDX_Control(dx, kCancelId, m_btnCancel);
    DDX_Control(dx, kMessageId, m_stcMsg);
}

// The box stays hidden while it is moved and laid out, so it is not seen at the template's place
// and size.
BOOL CMsgBox::OnInitDialog() {
    CDialog::OnInitDialog();
    ShowWindow(SW_HIDE);
    if (!m_strTitle.empty())
        SetWindowText(m_strTitle);
    PlaceWindow();
    ApplyLayout();
    ShowWindow(SW_SHOW);
    return TRUE;
}

// The controls are registered under their skin names before the layout is applied, since the
// layout calls are given only the window's number. The message is set afterwards from
// m_strMessage, which must be filled before the dialog runs.
void CMsgBox::ApplyLayout() {
    RegisterSkinControl(kSkinWindow, "BtnOK", &m_btnOk);
    RegisterSkinControl(kSkinWindow, "BtnCancel", &m_btnCancel);
    RegisterSkinControl(kSkinWindow, "StcMsg", &m_stcMsg);
    ApplySkinLayout(kSkinWindow);
    MoveSkinControls(kSkinWindow);

    m_stcMsg.m_Format = DT_WORDBREAK;
    m_stcMsg.m_Font.DeleteObject();
    m_stcMsg.m_FontHeight = kMessageFontHeight;
    m_stcMsg.m_strText = m_strMessage;
    m_stcMsg.Invalidate();
    m_stcMsg.SetBgImageId(m_BgImageId);

    // This must follow MoveSkinControls, because it reads the place the skin gave to Cancel. The
    // rectangle comes in screen coordinates and is converted, as a child window is moved in its
    // parent's client coordinates.
    if (!m_bWithCancel) {
        // A single button stands where Cancel stands with two.
        RECT cancel;
        m_btnCancel.GetWindowRect(&cancel);
        ScreenToClient(&cancel);
        m_btnCancel.ShowWindow(SW_HIDE);
        m_btnOk.MoveWindow(cancel);
    }
}

// The text, title and button choice are set before DoModal because OnInitDialog reads them.
// DoModal returns only when the box has closed, so the box can live on the stack.
int ShowMsgBox(CWnd* parent, const std::wstring& text, bool withCancel, const std::wstring& title) {
    RegisterMsgBoxTemplate();
    CMsgBox box(parent);
    box.SetMessage(text);
    box.m_strTitle = title;
    box.m_bWithCancel = withCancel;
    return static_cast<int>(box.DoModal());
}
