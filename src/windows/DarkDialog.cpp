#include "windows/DarkDialog.h"

void DarkDialogColours::AnswerIn(MessageMap& map) {
    map.On(WM_CTLCOLORDLG, [this](WPARAM, LPARAM) -> LRESULT {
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
        dc->FillSolidRect(r, kFrame);
        dc->FillSolidRect(RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, DarkDialogColours::kBody);
        return 1;
    });
}
