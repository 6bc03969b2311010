#pragma once
// The tool tip model: tools are areas of windows with a text; RelayEvent with a mouse move over a tool shows
// its text (ShownText), moving off a tool hides it. Nothing is drawn; presenters may show ShownText.
#include "platform/gui/window/Wnd.h"

#include <vector>

class CToolTipCtrl : public CWnd {
public:
    // A tool tip window owned by `parent`; FALSE when the object already has one.
    BOOL Create(CWnd* parent, DWORD style = 0);
    // A tool over `rect` of `window` (the whole window when rect is null), named by `id`.
    BOOL AddTool(CWnd* window, const std::wstring& text, const RECT* rect = nullptr, UINT_PTR id = 0);
    void DelTool(CWnd* window, UINT_PTR id = 0);
    void UpdateTipText(const std::wstring& text, CWnd* window, UINT_PTR id = 0);
    void Activate(BOOL active);
    int SetMaxTipWidth(int width);
    void SetDelayTime(UINT delay) { m_delay = delay; }
    void Pop() { m_shown.clear(); }
    void RelayEvent(const MSG* msg);
    int GetToolCount() const { return static_cast<int>(m_tools.size()); }
    // The text shown now; empty when no tip is up.
    const std::wstring& ShownText() const { return m_shown; }

private:
    struct Tool {
        HWND window = nullptr;
        UINT_PTR id = 0;
        std::optional<RECT> rect;
        std::wstring text;
    };
    std::vector<Tool> m_tools;
    std::wstring m_shown;
    bool m_active = true;
    int m_maxWidth = -1;
    UINT m_delay = 0;
};
