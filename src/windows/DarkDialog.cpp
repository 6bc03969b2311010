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
