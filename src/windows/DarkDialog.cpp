/*
 * Gives plain dialogs their dark look by answering colour and theme requests in the message map.
 * AnswerIn can be used by a dialog of any class, while CDarkDialog adds the framed background. The
 * handlers keep a pointer to the DarkDialogColours object, so it must stay in place as long as the
 * map is in use.
 */
#include "windows/DarkDialog.h"

const gui::ControlTheme& DarkControls() {
    // Static, because WM_GUI_CONTROLTHEME hands out its address, which must outlast the call.
    static const gui::ControlTheme dark = [] {
        gui::ControlTheme theme;
        theme.field = {0xFF0E1119, 0xFFDEE4F0, 0xFF4E5874};
        theme.focusFrame = 0xFFECBE60;
        theme.selectionFill = 0xFF2F62B4; // white on it 5.6:1
        theme.selectionText = 0xFFFFFFFF;
        theme.caret = 0xFFDEE4F0;
        theme.button = {0xFF3A4868, 0xFF222A40, 0xFF60729C, 0xFFDEE4F0};
        theme.defaultButton = {0xFFFCC85C, 0xFFCE781E, 0xFFFFE296, 0xFF3A1C06};
        return theme;
    }();
    return dark;
}

void DarkDialogColours::AnswerIn(MessageMap& map) {
    map.On(gui::WM_GUI_CONTROLTHEME,
           [](WPARAM, LPARAM) { return reinterpret_cast<LRESULT>(&DarkControls()); });
    map.On(WM_CTLCOLORDLG, [this](WPARAM, LPARAM) -> LRESULT {
        // The brush is made on the first request and then reused; m_Body keeps ownership, so
        // whoever receives the handle must not delete it.
        if (!m_Body.GetSafeHandle())
            m_Body.CreateSolidBrush(kBody);
        return reinterpret_cast<LRESULT>(m_Body.GetSafeHandle());
    });
    map.On(WM_CTLCOLORSTATIC, [this](WPARAM wParam, LPARAM) -> LRESULT {
        if (CDC* dc = CDC::FromHandle(reinterpret_cast<HDC>(wParam)))
            dc->SetTextColor(kText);
        if (!m_Body.GetSafeHandle())
            m_Body.CreateSolidBrush(kBody);
        return reinterpret_cast<LRESULT>(m_Body.GetSafeHandle());
    });
}

CDarkDialog::CDarkDialog() {
    m_Colours.AnswerIn(m_map);
    m_map.On(WM_ERASEBKGND, [this](WPARAM wParam, LPARAM) -> LRESULT {
        CDC* dc = CDC::FromHandle(reinterpret_cast<HDC>(wParam));
        if (!dc)
            return 0;
        RECT r;
        GetClientRect(&r);
        // The body is laid over the frame colour one pixel in on each side: a 200 x 100 client
        // area keeps a 198 x 98 body.
        dc->FillSolidRect(r, kFrame);
        dc->FillSolidRect(RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, DarkDialogColours::kBody);
        return 1;
    });
}
