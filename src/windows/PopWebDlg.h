#pragma once
// The pop-up web dialog: a modal, skinned, borderless dialog (skin window 7) that shows one of the operator's web
// pages: payment, registration, password pages, customer service, and the web login before a game start. It shows
// the built-in loading page first, then tries each ';'-separated address in turn until one loads, and rests on the
// built-in not-found page when none does (or an empty entry comes up). With the nine-tile frame it grows once, to
// the content of the first page that becomes ready, within the work area. The page may end it through
// `window.external`: WebLogin(user, token) sets the login command the game is started with, WebCmd("close")
// closes it.
#include "platform/gui/window/Dialog.h"
#include "ui/GdiPlusBmp.h"
#include "ui/GdipButton.h"
#include "ui/GdipStatic.h"
#include "ui/MiniWeb.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CPopWebDlg : public CDialog {
public:
    static constexpr UINT kTemplateId = 701;
    static constexpr int kSkinWindow = 7;
    static constexpr UINT kWebView = 1068;
    static constexpr UINT kImgTitle = 1069;
    static constexpr UINT kBtnClose = 1070;
    static constexpr UINT kWebUnused = 1071;
    // Posted to itself: load the next address of the list.
    static constexpr UINT kMsgNextUrl = 0x5F4;

    // `parent` is the window the dialog is placed over (the work area when null); the title picture shows only
    // with `showTitle`.
    CPopWebDlg(CWnd* parent, bool showTitle);
    ~CPopWebDlg() override;

    // One or more addresses separated by ';', set before the dialog runs.
    std::string m_strUrl;

    CGdipStatic m_ImgTitle;
    CGdipButton m_BtnClose;
    CGdipMiniWeb m_Web;

    // The frame: nine tiles (true) or one background image; and the dialog's size in tiled mode.
    bool IsTiled() const { return m_bTiled; }
    SIZE TiledSize() const { return {m_Width, m_Height}; }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;

private:
    // Loads the frame images; false (the window is not created) when the layout or an image is missing.
    bool OnCreate();
    void PlaceWindow();
    void PaintBackground(CDC& dc);
    void PaintTiles(gui::Canvas& canvas) const;

    static void OnPageReady(wkeWebView view, void* param);
    static void InstallExternal(wkeWebView view, void* param, wkeString url, wkeLoadingResult result,
                                wkeString failedReason);
    void OnNextUrl();
    // The next entry of the address list, split from m_strUrl on first use; empty once the list is used up.
    std::string NextUrl();
    void OnLoadComplete();
    void ResizeToContent(int contentWidth, int contentHeight);
    void OnWebLogin(WPARAM wParam, LPARAM lParam);
    void OnWebCmd(WPARAM wParam, LPARAM lParam);

    CWnd* m_pParent;
    bool m_bShowTitle;
    std::unique_ptr<CGdiPlusBmp> m_pBgImage;
    // By index: 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right, 4 centre, 5 top edge, 6 bottom edge,
    // 7 left edge, 8 right edge.
    std::array<CGdiPlusBmp, 9> m_Tiles;
    bool m_bTiled = false;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    bool m_bFirstLoad = true;
    std::vector<std::string> m_UrlList;
    size_t m_NextUrlIndex = 0;
};

// Registers the dialog's template (RunPopWeb does it too; registering again changes nothing).
void RegisterPopWebDlgTemplate();

// Runs the dialog modally over `parent` on the ';'-separated addresses. IDOK only when the page logged in
// (WebLogin with acceptable values); IDCANCEL when the close button, Escape or the page's WebCmd("close") ended
// it; -1 when the dialog could not open (its skin images or layout are missing).
int RunPopWeb(CWnd* parent, const std::string& urls, bool showTitle);
