#pragma once
// A top-level window that paints one solid colour, as the skinned windows paint their background, for the
// skinned controls under test to sit on.
#include "platform/gui/window/Wnd.h"

#include <functional>
#include <vector>

class Backdrop : public CWnd {
public:
    explicit Backdrop(SIZE size, COLORREF colour = RGB(40, 60, 90)) : m_colour(colour) {
        m_map.On(WM_ERASEBKGND, [this](WPARAM wParam, LPARAM) -> LRESULT {
            RECT client;
            GetClientRect(&client);
            if (CDC* dc = CDC::FromHandle(reinterpret_cast<HDC>(wParam)))
                dc->FillSolidRect(client, m_colour);
            return 1;
        });
        m_map.On(WM_COMMAND, [this](WPARAM wParam, LPARAM) -> LRESULT {
            commands.push_back(LOWORD(wParam));
            if (onCommand)
                onCommand(LOWORD(wParam));
            return 0;
        });
        CreateEx(0, L"Backdrop", L"", WS_POPUP | WS_VISIBLE, MakeRect(0, 0, size.cx, size.cy), nullptr, 0);
    }
    ~Backdrop() override { DestroyWindow(); }

    // Handles one more message.
    void OnMessage(UINT message, MessageMap::Handler handler) { m_map.On(message, std::move(handler)); }

    // Control ids of the commands the children sent, in order.
    std::vector<UINT> commands;
    std::function<void(UINT)> onCommand;

private:
    COLORREF m_colour;
};
