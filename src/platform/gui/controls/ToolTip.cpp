/*
 * Shows one tip at a time for the whole process and decides which tool's text it is. A request
 * starts a timer; when that fires the window opens and a second, ten times longer timer runs until
 * the tip is put away. All of this state lies in the single Tip behind CurrentTip. CToolTipCtrl
 * sits on top: it matches mouse positions to its tools and makes or withdraws requests under its
 * own window handle.
 */
#include "platform/gui/controls/ToolTip.h"

#include "platform/gui/canvas/Canvas.h"
#include "platform/gui/window/Input.h"

#include <algorithm>

namespace gui {

namespace {

// The tip's look, as the desktop's: dark text on pale yellow in a thin grey frame.
constexpr Argb kTipFill = 0xFFFFFFE1;
constexpr Argb kTipFrame = 0xFF767676;
constexpr Argb kTipText = 0xFF000000;
constexpr int kPaddingX = 5;
constexpr int kPaddingY = 3;
// In milliseconds, as SetTimer takes it: by default a tip shows after half a second and goes five
// seconds later.
constexpr UINT kDefaultDelay = 500;
// The tip shows this far below the pointer's tip, clear of the arrow.
constexpr int kBelowPointer = 20;

const Font& TipFont() {
    static const Font font(L"宋体", -12);
    return font;
}

// Splits at line feeds and drops a carriage return before them, so "a\r\n\r\nb" gives "a", an
// empty line and "b". The result holds at least one line, even for an empty text.
std::vector<std::wstring> TipLines(const std::wstring& text) {
    std::vector<std::wstring> lines;
    size_t start = 0;
    while (true) {
        const size_t end = text.find(L'\n', start);
        std::wstring line = text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
        if (!line.empty() && line.back() == L'\r')
            line.pop_back();
        lines.push_back(std::move(line));
        if (end == std::wstring::npos)
            return lines;
        start = end + 1;
    }
}

class TipWindow : public CWnd {
public:
    // Destroyed here, while the object is still a TipWindow: in the base destructor the overrides
    // would no longer be reached.
    ~TipWindow() override { DestroyWindow(); }
    std::wstring text;

protected:
    void OnDefaultPaint(CDC& dc) override {
        auto canvas = dc.Canvas();
        if (!canvas)
            return;
        RECT client;
        GetClientRect(&client);
        canvas->FillReplace(client, kTipFill);
        canvas->DrawRectangle(client, Pen{kTipFrame});
        int y = kPaddingY;
        const int lineHeight = TextExtent(L"M", TipFont()).cy;
        for (const std::wstring& line : TipLines(text)) {
            RECT r{kPaddingX, y, client.right - kPaddingX + 1, y + lineHeight};
            // DT_NOPREFIX draws an ampersand as it is written instead of underlining the next
            // character.
            canvas->DrawText(line, r, TipFont(), kTipText, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
            y += lineHeight;
        }
    }
};

// The tip asked for: who asked, its tool and text, and whether it waits to show or shows. The UI thread's alone.
struct Tip {
    HWND source = nullptr;
    intptr_t tool = -1;
    std::wstring text;
    UINT delay = kDefaultDelay;
    UINT_PTR timer = 0;
    std::unique_ptr<TipWindow> window;
};

Tip& CurrentTip() {
    // Allocated and not freed, so no destructor touches the tip's window while the program's
    // static objects are torn down.
    static auto* tip = new Tip;
    return *tip;
}

SIZE TipSize(const std::wstring& text) {
    int width = 0, height = 0;
    for (const std::wstring& line : TipLines(text)) {
        // An empty line is measured as a space so that it still takes up height.
        const SIZE extent = TextExtent(line.empty() ? L" " : line, TipFont());
        width = std::max<int>(width, extent.cx);
        height += extent.cy;
    }
    return {width + 2 * kPaddingX, height + 2 * kPaddingY};
}

void ShowTipWindow(Tip& tip) {
    const SIZE size = TipSize(tip.text);
    const SIZE screen = ScreenSize();
    const POINT pointer = LastMousePoint();
    // Moved left as far as needed to fit the screen. The inner max keeps the upper bound from
    // going below 0 for a tip wider than the screen.
    int x = std::clamp<int>(pointer.x, 0, std::max<int>(0, screen.cx - size.cx));
    int y = pointer.y + kBelowPointer;
    // No room below the pointer: the tip goes above it. On a screen 600 high with the pointer at
    // 590, a tip of 18 would end at 628, so it starts at 568.
    if (y + size.cy > screen.cy)
        y = std::max<int>(0, pointer.y - size.cy - 4);
    tip.window = std::make_unique<TipWindow>();
    tip.window->text = tip.text;
    constexpr DWORD kExStyle = WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT;
    if (!tip.window->CreateEx(kExStyle, L"tooltips_class32", tip.text, WS_POPUP, MakeRect(x, y, size.cx, size.cy),
                              nullptr, 0)) {
        // A window that couldn't be created isn't kept, as a set tip.window means that a tip is
        // showing.
        tip.window.reset();
        return;
    }
    tip.window->ShowWindow(SW_SHOWNOACTIVATE);
}

// Serves both timers: with a window open the showing time is over, without one the wait is.
// SetTimer repeats until killed, so the first timer is removed before the longer one starts.
void OnTipTimer(HWND, UINT, UINT_PTR, DWORD) {
    Tip& tip = CurrentTip();
    if (tip.window) {
        PopToolTip(); // shown long enough
        return;
    }
    ::KillTimer(nullptr, tip.timer);
    tip.timer = 0;
    // The asking window may have been destroyed during the wait.
    if (tip.source && IsWindow(tip.source)) {
        ShowTipWindow(tip);
        tip.timer = ::SetTimer(nullptr, 0, tip.delay * 10, OnTipTimer);
    } else {
        PopToolTip();
    }
}

} // namespace

void RequestToolTip(HWND source, intptr_t tool, const std::wstring& text, UINT delay) {
    Tip& tip = CurrentTip();
    // Repeated moves over one tool arrive here with the same request; returning keeps them from
    // restarting the wait or closing the shown tip. The delay isn't compared, so a new one counts
    // from the next different request.
    if (tip.source == source && tip.tool == tool && tip.text == text && (tip.timer || tip.window))
        return;
    PopToolTip();
    if (!source || text.empty())
        return;
    tip.source = source;
    tip.tool = tool;
    tip.text = text;
    tip.delay = delay ? delay : kDefaultDelay;
    tip.timer = ::SetTimer(nullptr, 0, tip.delay, OnTipTimer);
}

void PopToolTip(HWND source) {
    Tip& tip = CurrentTip();
    // A given source withdraws only its own tip, so one control can't close another's. Null closes
    // whichever tip there is.
    if (source && tip.source != source)
        return;
    if (tip.timer)
        ::KillTimer(nullptr, tip.timer);
    tip.timer = 0;
    tip.source = nullptr;
    tip.tool = -1;
    tip.text.clear();
    tip.window.reset();
}

std::wstring ToolTipWindowText() {
    const Tip& tip = CurrentTip();
    // Still empty during the wait, when a text has been asked for but no window is open.
    return tip.window && tip.window->m_hWnd ? tip.window->text : std::wstring();
}

} // namespace gui

CToolTipCtrl::~CToolTipCtrl() {
    // Done before the window is destroyed, while the handle still identifies this control's
    // request.
    if (m_hWnd)
        gui::PopToolTip(m_hWnd);
    DestroyWindow();
}

BOOL CToolTipCtrl::Create(CWnd* parent, DWORD style) {
    // The control's own window is never shown: the tip window shows its texts.
    return CreateEx(WS_EX_TOPMOST, L"tooltips_class32", L"", WS_POPUP | (style & ~WS_VISIBLE), RECT{}, parent, 0);
}

BOOL CToolTipCtrl::AddTool(CWnd* window, const std::wstring& text, const RECT* rect, UINT_PTR id) {
    if (!window || !window->m_hWnd)
        return FALSE;
    // Window and id together name a tool, so adding the same pair again replaces the old one. The
    // new tool goes to the end of the list, which matters where areas overlap.
    DelTool(window, id);
    m_tools.push_back(Tool{window->m_hWnd, id, rect ? std::optional<RECT>(*rect) : std::nullopt, text});
    return TRUE;
}

void CToolTipCtrl::DelTool(CWnd* window, UINT_PTR id) {
    std::erase_if(m_tools, [&](const Tool& t) { return window && t.window == window->m_hWnd && t.id == id; });
}

void CToolTipCtrl::UpdateTipText(const std::wstring& text, CWnd* window, UINT_PTR id) {
    for (Tool& t : m_tools)
        if (window && t.window == window->m_hWnd && t.id == id) {
            // Keeps ShownText in step. An open tip window isn't redrawn here: the next move over
            // the tool makes a request with a different text, which closes it and starts a new
            // wait.
            if (m_shown == t.text)
                m_shown = text;
            t.text = text;
        }
}

void CToolTipCtrl::Activate(BOOL active) {
    m_active = active != FALSE;
    if (!m_active)
        Pop();
}

int CToolTipCtrl::SetMaxTipWidth(int width) {
    return std::exchange(m_maxWidth, width);
}

void CToolTipCtrl::Pop() {
    m_shown.clear();
    if (m_hWnd)
        gui::PopToolTip(m_hWnd);
}

// The first match in the order of adding wins. A tool without a rectangle is measured at each call
// and so follows its window's size. The shown text is recorded even if the control has no window
// to ask with.
void CToolTipCtrl::ShowAt(HWND window, POINT client) {
    for (size_t i = 0; i < m_tools.size(); ++i) {
        const Tool& t = m_tools[i];
        RECT area{};
        if (t.rect)
            area = *t.rect;
        else
            ::GetClientRect(t.window, &area);
        if (t.window == window && area.Contains(client)) {
            m_shown = t.text;
            if (m_hWnd)
                gui::RequestToolTip(m_hWnd, static_cast<intptr_t>(i), t.text, m_delay);
            return;
        }
    }
    Pop();
}

void CToolTipCtrl::RelayEvent(const MSG* msg) {
    if (!msg || !m_active)
        return;
    if (msg->message == WM_LBUTTONDOWN || msg->message == WM_RBUTTONDOWN || msg->message == WM_MOUSELEAVE) {
        Pop();
        return;
    }
    if (msg->message != WM_MOUSEMOVE)
        return;
    // The coordinates are relative to the window that got the message, so only that window's tools
    // can match.
    ShowAt(msg->hwnd, POINT{GET_X_LPARAM(msg->lParam), GET_Y_LPARAM(msg->lParam)});
}

void CToolTipCtrl::Update() {
    if (!m_active)
        return;
    POINT pointer{};
    ::GetCursorPos(&pointer);
    // The pointer is in screen coordinates and has to be converted for each tool's window. The
    // whole client area is enough here, as ShowAt then checks the tool's own rectangle.
    for (const Tool& t : m_tools) {
        POINT client = pointer;
        ::ScreenToClient(t.window, &client);
        RECT area{};
        ::GetClientRect(t.window, &area);
        if (area.Contains(client)) {
            ShowAt(t.window, client);
            return;
        }
    }
}
