#include "platform/gui/present/Screen.h"

namespace gui {

std::unique_ptr<Bitmap> ComposeScreen(Argb desktop) {
    std::unique_ptr<Bitmap> screen;
    ComposeScreenInto(screen, desktop);
    return screen;
}

void ComposeScreenInto(std::unique_ptr<Bitmap>& screen, Argb desktop) {
    const SIZE size = ScreenSize();
    if (!screen || screen->Width() != size.cx || screen->Height() != size.cy)
        screen = std::make_unique<Bitmap>(size.cx, size.cy);
    Canvas canvas(*screen);
    canvas.FillReplace(MakeRect(0, 0, size.cx, size.cy), desktop);
    const auto tops = TopLevelWindows();
    for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
        CWnd* top = *it;
        if (!top->IsWindowVisible() || top->IsIconic())
            continue;
        RECT r;
        top->GetWindowRect(&r);
        const auto frame = top->Render();
        canvas.DrawImage(*frame, r.left, r.top);
    }
}

} // namespace gui
