#pragma once
// Tool tips. The tool tip control keeps tools (areas of windows with a text); RelayEvent with a mouse move over a
// tool asks for its tip (ShownText tells which text that is), moving off a tool, a click or the pointer leaving
// put it away. The tip itself is one small window of the process (gui::RequestToolTip): a pop-up that shows near
// the pointer after a rest, over every other window, never takes the focus and lets the pointer through.
#include "platform/gui/window/Wnd.h"

#include <vector>

class CToolTipCtrl : public CWnd {
public:
    ~CToolTipCtrl() override;
    // A tool tip window owned by `parent`; FALSE when the object already has one.
    BOOL Create(CWnd* parent, DWORD style = 0);
    // A tool over `rect` of `window` (the whole window when rect is null), named by `id`.
    BOOL AddTool(CWnd* window, const std::wstring& text, const RECT* rect = nullptr, UINT_PTR id = 0);
    void DelTool(CWnd* window, UINT_PTR id = 0);
    void UpdateTipText(const std::wstring& text, CWnd* window, UINT_PTR id = 0);
    void Activate(BOOL active);
    int SetMaxTipWidth(int width);
    // The time the pointer rests on a tool before its tip shows (the tip goes after ten times as long); 0: the
    // default.
    void SetDelayTime(UINT delay) { m_delay = delay; }
    void Pop();
    void RelayEvent(const MSG* msg);
    // Asks for the tip of the tool under the pointer where it is now, without a move (TTM_UPDATE).
    void Update();
    int GetToolCount() const { return static_cast<int>(m_tools.size()); }
    // The text asked for now; empty when the pointer is on no tool.
    const std::wstring& ShownText() const { return m_shown; }

private:
    struct Tool {
        HWND window = nullptr;
        UINT_PTR id = 0;
        std::optional<RECT> rect;
        std::wstring text;
    };
    // Asks for the tip of the tool of `window` under a client point of it, or puts the tip away.
    void ShowAt(HWND window, POINT client);
    std::vector<Tool> m_tools;
    std::wstring m_shown;
    bool m_active = true;
    int m_maxWidth = -1;
    UINT m_delay = 0;
};
