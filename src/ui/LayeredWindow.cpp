/*
 * Gives windows one of two layered looks, a colour key or a bitmap with per-pixel alpha, and keeps
 * a background window and its hosted dialog in step. Windows does not mix the two looks: once
 * SetLayeredWindowAttributes has run, UpdateLayeredWindow fails until WS_EX_LAYERED is removed and
 * set again. The BgWnd functions are plain handlers that a background window calls from its own
 * message handling.
 */
#include "ui/LayeredWindow.h"

#include "ui/SkinImage.h"

#include <algorithm>

bool MakeWindowLayered(CWnd* dialog) {
    if (!dialog || !dialog->m_hWnd)
        return false;
    dialog->ModifyStyleEx(WS_EX_APPWINDOW | WS_EX_TOOLWINDOW, WS_EX_LAYERED);
    return dialog->SetLayeredWindowAttributes(kSkinColourKey, 0, LWA_COLORKEY) != FALSE;
}

bool UpdateLayeredBackground(CWnd* window, CGdiPlusBmp* image, float opacity) {
    if (!window || !image)
        return false;
    opacity = std::clamp(opacity, 0.0f, 1.0f);
    const int width = image->Width();
    const int height = image->Height();

    CDC memory;
    memory.CreateCompatibleDC(nullptr);
    CBitmap buffer;
    buffer.Attach(CreateDibSection32(&memory, width, height));
    const HBITMAP old = memory.SelectObject(buffer.m_hObject);

    window->SetWindowPos(HWND_TOP, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
    RECT placed;
    window->GetWindowRect(&placed);
    // The window keeps the place it has after the resize, since UpdateLayeredWindow also positions
    // it.
    const POINT destination{placed.left, placed.top};
    if (image->m_pBitmap)
        if (auto canvas = memory.Canvas())
            canvas->DrawImage(*image->m_pBitmap, 0, 0); // pixel for pixel, no smoothing

    const SIZE size{width, height};
    const POINT source{0, 0};
    BLENDFUNCTION blend;
    blend.BlendOp = AC_SRC_OVER;
    // The product is truncated: 0.5 gives 127 and 1.0 gives 255.
    blend.SourceConstantAlpha = static_cast<BYTE>(opacity * 255);
    blend.AlphaFormat = AC_SRC_ALPHA;
    const BOOL shown = UpdateLayeredWindow(window->m_hWnd, nullptr, &destination, &size, memory.m_hDC, &source, 0,
                                           &blend, ULW_ALPHA);
    // GDI does not delete a bitmap that is still selected, and buffer is destroyed before memory.
    memory.SelectObject(old);
    return shown != FALSE;
}

LRESULT BgWndOnNcHitTest(CWnd& window, POINT screen, LRESULT defaultAnswer) {
    RECT client;
    window.GetClientRect(&client);
    // The point is in screen coordinates, so the rectangle must be too.
    window.ClientToScreen(&client);
    return client.Contains(screen) ? HTCAPTION : defaultAnswer;
}

void BgWndOnSysCommand(CWnd& window, CWnd* hosted, UINT command, LPARAM lParam,
                       const std::function<void()>& defaultProcessing) {
    // Commands are compared whole, so the caller masks off the low four bits that WM_SYSCOMMAND
    // reserves.
    if (command == SC_MAXIMIZE)
        return;
    if (command == SC_CLOSE) {
        // Only this window's own loop ends: a registration window opened over an update must not end the
        // launcher in the middle of it.
        if (auto* dialog = dynamic_cast<CDialog*>(&window))
            dialog->Cancel();
        else
            window.SendMessage(WM_CLOSE);
        // Returning here keeps the default processing from handling the close as well.
        return;
    }
    if (command == SC_RESTORE && hosted && hosted->m_hWnd)
        hosted->SendMessage(WM_SYSCOMMAND, command, lParam);
    if (defaultProcessing)
        defaultProcessing();
}

void BgWndOnMove(CWnd* hosted, int x, int y) {
    if (hosted && hosted->m_hWnd)
        hosted->SetWindowPos(HWND_TOP, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

void BgWndOnSize(CWnd* hosted, int width, int height) {
    if (hosted && hosted->m_hWnd)
        hosted->SetWindowPos(HWND_TOP, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
}
