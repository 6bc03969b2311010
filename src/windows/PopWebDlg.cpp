/*
 * Runs a modal pop-up that shows a web page inside a skinned frame. WM_CREATE loads the
 * background, one picture or a set of tiles, and places the window; OnInitDialog then binds the
 * controls to the skin and loads a built-in loading page. Once that page is ready, kMsgNextUrl
 * takes the next address from a semicolon-separated list, and a page that fails to load posts the
 * same message again until the list is used up. The content mode of m_Web tells the engine
 * callbacks which kind of page they are hearing about.
 */
#include "windows/PopWebDlg.h"

#include "core/text/Logger.h"
#include "core/text/StringUtil.h"
#include "platform/gui/window/Shell.h"
#include "platform/gui/window/WorkArea.h"
#include "ui/BuiltInPages.h"
#include "ui/LayeredWindow.h"
#include "ui/LayoutFile.h"
#include "ui/ScriptBridge.h"
#include "ui/SkinImage.h"
#include "ui/SkinTables.h"
#include "ui/WebViewSettings.h"
#include "windows/DialogUnits.h"
#include "windows/WebLogin.h"

#include <algorithm>
#include <utility>

namespace {

// The WM_DESTROY handler clears these ids. They must match the ones OnInitDialog registers, or the
// skin table would keep a pointer to a destroyed control.
const char* const kSkinIds[] = {"ImgTitle", "BtnRegisterWndClose", "WebRegisterWeb"};

// Null both when no layout is loaded and when the layout lacks the id, so callers test one
// pointer.
const CUIProperty* LayoutEntry(const char* uiid) {
    const WindowLayout* layout = LoadedSkinLayout(CPopWebDlg::kSkinWindow);
    return layout ? layout->Find(uiid) : nullptr;
}

// Rounds up for positive operands: 250 over 100 gives 349 / 100 = 3, while an exact 200 stays at
// 2. PaintTiles returns before calling it with a divisor of zero.
int CeilDiv(int value, int divisor) {
    return (value + divisor - 1) / divisor;
}

} // namespace

void RegisterPopWebDlgTemplate() {
    // RunPopWeb comes here before each dialog, so a template that is already registered is left as
    // it is.
    if (FindDialogTemplate(CPopWebDlg::kTemplateId))
        return;
    // The skin gives the dialog its size and every control its place; the template's are fallbacks.
    DialogTemplate popWeb;
    popWeb.style = WS_POPUP;
    popWeb.size = DialogUnitsSize(136, 72);
    popWeb.fontFace = L"MS Shell Dlg";
    popWeb.fontHeight = -11;
    constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
    const wchar_t* const webPlaceholder = L"{8856F961-340A-11D0-A96B-00C04FD705A2}";
    // The last item has no size and no WS_VISIBLE, and DoDataExchange binds no member to it.
    popWeb.items = {
        {webPlaceholder, CPopWebDlg::kWebView, DialogUnitsRect(7, 20, 122, 45), kChild, L""},
        {L"Static", CPopWebDlg::kImgTitle, DialogUnitsRect(40, 4, 56, 12), kChild, L"标题图片"},
        {L"Button", CPopWebDlg::kBtnClose, DialogUnitsRect(118, 4, 14, 12), kChild, L"x"},
        {webPlaceholder, CPopWebDlg::kWebUnused, DialogUnitsRect(0, 0, 0, 0), WS_CHILD, L""},
    };
    RegisterDialogTemplate(CPopWebDlg::kTemplateId, std::move(popWeb));
}

CPopWebDlg::CPopWebDlg(CWnd* parent, bool showTitle)
    : CDialog(kTemplateId, parent), m_pParent(parent), m_bShowTitle(showTitle) {
    // Answering WM_CREATE with -1 makes the window creation fail, so no dialog appears without its
    // background.
    m_map.On(WM_CREATE, [this](WPARAM, LPARAM) -> LRESULT { return OnCreate() ? 0 : -1; });
    m_map.On(WM_ERASEBKGND, [this](WPARAM wParam, LPARAM) -> LRESULT {
        if (CDC* dc = CDC::FromHandle(reinterpret_cast<HDC>(wParam)))
            PaintBackground(*dc);
        return 1;
    });
    // Dragging anywhere on the dialog moves it.
    m_map.On(WM_NCHITTEST, [this](WPARAM wParam, LPARAM lParam) {
        // GET_X_LPARAM and GET_Y_LPARAM keep the sign: screen coordinates are negative on a
        // monitor left of or above the primary one.
        return BgWndOnNcHitTest(*this, {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)},
                                CDialog::DefWindowProc(WM_NCHITTEST, wParam, lParam));
    });
    m_map.On(WM_DESTROY, [this](WPARAM wParam, LPARAM lParam) {
        // The skin table keeps no pointers to controls whose windows are gone.
        for (const char* uiid : kSkinIds)
            RegisterSkinControl(kSkinWindow, uiid, nullptr);
        const LRESULT result = CDialog::DefWindowProc(WM_DESTROY, wParam, lParam);
        m_pBgImage.reset();
        return result;
    });
    m_map.On(kMsgNextUrl, [this](WPARAM, LPARAM) -> LRESULT {
        OnNextUrl();
        return 0;
    });
    m_map.On(kMsgWebCmd, [this](WPARAM wParam, LPARAM lParam) -> LRESULT {
        OnWebCmd(wParam, lParam);
        return 0;
    });
    m_map.On(kMsgWebLogin, [this](WPARAM wParam, LPARAM lParam) -> LRESULT {
        OnWebLogin(wParam, lParam);
        return 0;
    });
    m_map.OnCommand(kBtnClose, BN_CLICKED, [this] { OnCancel(); });
}

CPopWebDlg::~CPopWebDlg() {
    // Done here, while the members still exist, because the WM_DESTROY handler uses m_pBgImage
    // through its captured this.
    DestroyWindow();
}

void CPopWebDlg::DoDataExchange(CDataExchange* dx) {
    DDX_Control(dx, kImgTitle, m_ImgTitle);
    DDX_Control(dx, kBtnClose, m_BtnClose);
    DDX_Control(dx, kWebView, m_Web);
}

// Chooses between the two kinds of frame: a nonzero ImageID of ImgBackGround means one picture
// that also sets the window size, zero means tiles with the size taken from the layout. False on a
// missing entry or image.
bool CPopWebDlg::OnCreate() {
    m_pBgImage = std::make_unique<CGdiPlusBmp>();
    m_bTiled = false;
    const CUIProperty* background = LayoutEntry("ImgBackGround");
    if (!background) {
        LogLine(L"网页窗口: 布局中没有 ImgBackGround");
        return false;
    }
    if (background->ImageID != 0) {
        if (!LoadSkinImage(m_pBgImage.get(), static_cast<uint32_t>(background->ImageID)))
            return false;
        PlaceWindow();
        return true;
    }
    const CUIProperty* firstTile = LayoutEntry("LT");
    if (!firstTile || firstTile->ImageID == 0) {
        LogLine(L"网页窗口: 布局中没有边框图片 LT");
        return false;
    }
    // The tiles have consecutive image ids starting at LT: if LT is 500, m_Tiles[4], the fill of
    // the middle, is 504.
    for (size_t i = 0; i < m_Tiles.size(); ++i) {
        if (!LoadSkinImage(&m_Tiles[i], static_cast<uint32_t>(firstTile->ImageID) + static_cast<uint32_t>(i)))
            return false;
    }
    m_Width = background->SizeX;
    m_Height = background->SizeY;
    // A size of zero or less would give no tile at all (and a negative fill): such a side takes one tile.
    const int tile = m_Tiles[4].Width();
    if (m_Width <= 0)
        m_Width = tile;
    if (m_Height <= 0)
        m_Height = tile;
    m_bTiled = true;
    PlaceWindow();
    return true;
}

// Needs m_bTiled and either m_Width and m_Height or the loaded picture, so OnCreate calls it last.
// The place is relative to the parent window, or to the work area when there is none.
void CPopWebDlg::PlaceWindow() {
    RECT reference{};
    if (m_pParent && m_pParent->m_hWnd)
        m_pParent->GetWindowRect(&reference);
    else
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &reference, 0);
    const SIZE size = m_bTiled ? SIZE{m_Width, m_Height} : SIZE{m_pBgImage->Width(), m_pBgImage->Height()};
    const int x = reference.left + (reference.Width() - size.cx) / 2;
    // Two thirds of the spare height go above the window: 600 in a reference 900 high leaves 200
    // above and 100 below.
    const int y = reference.top + (reference.Height() - size.cy) * 2 / 3;
    RECT place{x, y, x + size.cx, y + size.cy};
    // Without a parent a box larger than the work area keeps its caption and close button on the screen.
    if (!(m_pParent && m_pParent->m_hWnd))
        place = gui::KeptInside(place, reference);
    // SWP_NOREDRAW leaves the repaint to the caller, which is why ResizeToContent invalidates
    // right afterwards.
    SetWindowPos(static_cast<HWND>(nullptr), place.left, place.top, size.cx, size.cy, SWP_NOZORDER | SWP_NOREDRAW);
}

BOOL CPopWebDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // The dialog was centred after its creation placed it: placed again, twice the room below as above.
    PlaceWindow();
    // The registrations come before the layout calls, which get only the window's name and find
    // the controls through the skin table.
    RegisterSkinControl(kSkinWindow, "ImgTitle", &m_ImgTitle);
    RegisterSkinControl(kSkinWindow, "BtnRegisterWndClose", &m_BtnClose);
    RegisterSkinControl(kSkinWindow, "WebRegisterWeb", &m_Web);
    // Sizing the web control here creates its engine view.
    ApplySkinLayout(kSkinWindow);
    MoveSkinControls(kSkinWindow);
    if (!m_bShowTitle)
        m_ImgTitle.ShowWindow(SW_HIDE);
    // The callbacks are set before the first load, since the loading page becoming ready is what
    // starts the address list.
    m_Web.OnDocumentReady(&CPopWebDlg::OnPageReady, this);
    m_Web.OnLoadingFinish(&CPopWebDlg::InstallExternal, this);
    // The page may go to web addresses only.
    m_Web.OnNavigation(&OnlyWebPageNavigation, this);
    m_Web.LoadHTML(g_strHtmlLoading, CGdipMiniWeb::kPageLoading);
    m_Web.SetFocus();
    return TRUE;
}

BOOL CPopWebDlg::PreTranslateMessage(MSG* msg) {
    // Enter never closes the dialog (a page's form may take it); Escape still cancels.
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN)
        return TRUE;
    return CDialog::PreTranslateMessage(msg);
}

void CPopWebDlg::OnPageReady(wkeWebView, void* param) {
    auto* dialog = static_cast<CPopWebDlg*>(param);
    switch (dialog->m_Web.ContentModeNow()) {
    case CGdipMiniWeb::kPageLoading:
        // Posted, so the next load starts after the engine's callback has returned.
        dialog->PostMessage(kMsgNextUrl);
        break;
    case CGdipMiniWeb::kPageUrl:
        dialog->OnLoadComplete();
        break;
    default:
        break;
    }
}

// Runs when a load ends, well or badly. The content mode separates the built-in pages from the
// addresses of the list.
void CPopWebDlg::InstallExternal(wkeWebView view, void* param, wkeString url, wkeLoadingResult result, wkeString) {
    auto* dialog = static_cast<CPopWebDlg*>(param);
    if (dialog->m_Web.ContentModeNow() != CGdipMiniWeb::kPageUrl) {
        // A built-in page fails only when the web process showing it ended (one that hung, say, while the dialog
        // opened): the dialog rests on the not-found page, which a new web process shows.
        if (result == WKE_LOADING_FAILED)
            dialog->m_Web.LoadHTML(g_strHtml404, CGdipMiniWeb::kPage404);
        return; // a built-in page has no use for the bridge
    }
    if (result == WKE_LOADING_FAILED) {
        // Only the page itself failing moves on; a failed picture or script of the page does not.
        const std::string failed = TheWebEngine().GetString(url);
        // A substring test, so a reported address that merely adds to the view's own, such as a
        // trailing slash, still counts as the page.
        if (failed.find(dialog->m_Web.GetURL()) != std::string::npos)
            dialog->PostMessage(kMsgNextUrl);
    }
    DefineExternal(view, dialog->m_hWnd, TheWebViewSettings().bridgeHosts);
}

void CPopWebDlg::OnNextUrl() {
    const std::string url = NextUrl();
    if (!url.empty())
        m_Web.LoadURL(url);
    else
        m_Web.LoadHTML(g_strHtml404, CGdipMiniWeb::kPage404);
}

// Splits m_strUrl on the first call and then only moves the index, so each entry is handed out
// once: "a;b" gives a, then b, then an empty string, on which OnNextUrl shows the not-found page.
std::string CPopWebDlg::NextUrl() {
    if (m_UrlList.empty() && !m_strUrl.empty()) {
        StrSplit(m_UrlList, ';', false, m_strUrl);
        m_NextUrlIndex = 0;
    }
    if (m_NextUrlIndex < m_UrlList.size())
        return m_UrlList[m_NextUrlIndex++];
    return {};
}

// Must act only once: ResizeToContent adds to m_Width and m_Height, so a second pass would enlarge
// the window again.
void CPopWebDlg::OnLoadComplete() {
    if (!m_bFirstLoad)
        return;
    m_bFirstLoad = false;
    const wkeWebView view = m_Web.View();
    if (m_bTiled && view) {
        const int contentWidth = TheWebEngine().GetContentWidth(view);
        const int contentHeight = TheWebEngine().GetContentHeight(view);
        if (contentWidth != 0 && contentHeight != 0)
            ResizeToContent(contentWidth, contentHeight);
    }
    RECT window;
    GetWindowRect(&window);
    if (window.top < 0)
        SetWindowPos(static_cast<HWND>(nullptr), window.left, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    if (view) {
        RECT web;
        m_Web.GetClientRect(&web);
        // The engine's view is matched to the control's client area, which may just have grown.
        TheWebEngine().Resize(view, web.Width(), web.Height());
    }
    Invalidate();
    UpdateWindow();
}

void CPopWebDlg::ResizeToContent(int contentWidth, int contentHeight) {
    RECT workArea{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &workArea, 0);
    int grownWidth = 0;
    int grownHeight = 0;
    const CUIProperty* web = LayoutEntry("WebRegisterWeb");
    if (web) {
        // The growth is measured from the layout size: content 700 wide in a 400 wide control
        // grows by 300, and content narrower than 400 by 0. The work area caps the control's new
        // size.
        grownWidth = std::min(workArea.Width(), std::max(contentWidth, web->SizeX)) - web->SizeX;
        grownHeight = std::min(workArea.Height(), std::max(contentHeight, web->SizeY)) - web->SizeY;
    }
    m_Width += grownWidth;
    m_Height += grownHeight;
    PlaceWindow();
    Invalidate();
    // Half the growth keeps the title's position relative to the middle; the close button below
    // takes all of it to keep its distance from the right edge.
    if (const CUIProperty* title = LayoutEntry("ImgTitle"))
        m_ImgTitle.MoveWindowTo(title->PosX + grownWidth / 2, title->PosY);
    if (const CUIProperty* close = LayoutEntry("BtnRegisterWndClose"))
        m_BtnClose.MoveWindowTo(close->PosX + grownWidth, close->PosY);
    if (web) {
        m_Web.SetSize(web->SizeX + grownWidth, web->SizeY + grownHeight);
        m_Web.ApplySize();
    }
}

void CPopWebDlg::PaintBackground(CDC& dc) {
    auto canvas = dc.Canvas();
    if (!canvas)
        return;
    if (m_bTiled) {
        PaintTiles(*canvas);
        return;
    }
    if (m_pBgImage && m_pBgImage->HasBitmap()) {
        RECT client;
        GetClientRect(&client);
        canvas->DrawImage(*m_pBgImage->m_pBitmap, client, MakeRect(0, 0, m_pBgImage->Width(), m_pBgImage->Height()),
                          gui::Sampling::Smooth);
    }
}

// Draws the frame from square tiles whose side is the width of tile 4. Tiles 0 to 3 are the
// corners, 5 to 8 the top, bottom, left and right edges.
void CPopWebDlg::PaintTiles(gui::Canvas& canvas) const {
    const int s = m_Tiles[4].Width();
    if (s <= 0)
        return;
    const int cols = std::max(1, CeilDiv(m_Width, s));
    const int rows = std::max(1, CeilDiv(m_Height, s));
    // Corner and edge tiles of the last column and row are pulled back so that they end flush with the edges.
    const int ox = m_Width > 0 && m_Width % s != 0 ? s - m_Width % s : 0;
    const int oy = m_Height > 0 && m_Height % s != 0 ? s - m_Height % s : 0;
    // Filled before the edges are drawn, because the area reaches under the last column and row.
    if (cols > 1 && rows > 1)
        canvas.FillTexture(MakeRect(s, s, s * (cols - 1), s * (rows - 1)), *m_Tiles[4].m_pBitmap, {0, 0});
    const auto draw = [&](int tile, int x, int y) {
        if (m_Tiles[static_cast<size_t>(tile)].HasBitmap())
            canvas.DrawImage(*m_Tiles[static_cast<size_t>(tile)].m_pBitmap, MakeRect(x, y, s, s),
                             MakeRect(0, 0, s, s));
    };
    // The order of the tests matters: corners come before edges, and a window one tile in size
    // gets tile 0 alone. Inner cells match no case and keep the fill.
    for (int i = 0; i < cols; ++i) {
        for (int j = 0; j < rows; ++j) {
            const bool lastCol = i == cols - 1;
            const bool lastRow = j == rows - 1;
            if (i == 0 && j == 0)
                draw(0, 0, 0);
            else if (lastCol && lastRow)
                draw(3, i * s - ox, j * s - oy);
            else if (j == 0 && lastCol)
                draw(1, i * s - ox, 0);
            else if (j == 0)
                draw(5, i * s, 0);
            else if (i == 0 && lastRow)
                draw(2, 0, j * s - oy);
            else if (i == 0)
                draw(7, 0, j * s);
            else if (lastRow)
                draw(6, i * s, j * s - oy);
            else if (lastCol)
                draw(8, i * s - ox, j * s);
        }
    }
}

// A login that AcceptWebLogin turns down leaves the dialog open, so the page can try again.
void CPopWebDlg::OnWebLogin(WPARAM wParam, LPARAM lParam) {
    const BridgeTexts texts = TakeBridgeTexts(wParam, lParam);
    if (AcceptWebLogin(texts.first, texts.second))
        EndDialog(IDOK);
}

void CPopWebDlg::OnWebCmd(WPARAM wParam, LPARAM lParam) {
    const BridgeTexts texts = TakeBridgeTexts(wParam, lParam);
    // Closing from the page is no login: the caller sees it as a cancelled dialog.
    if (texts.first == "close")
        EndDialog(IDCANCEL);
}

// Gives IDOK after an accepted login and IDCANCEL when the page asks to close. The addresses are
// set before DoModal, since NextUrl reads them while it runs.
int RunPopWeb(CWnd* parent, const std::string& urls, bool showTitle) {
    RegisterPopWebDlgTemplate();
    CPopWebDlg dialog(parent, showTitle);
    dialog.m_strUrl = urls;
    return static_cast<int>(dialog.DoModal());
}
