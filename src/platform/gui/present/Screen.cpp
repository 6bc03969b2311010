#include "platform/gui/present/Screen.h"

#include <vector>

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
    // The visible windows' frames from the top down, as far as one that is opaque and covers the whole screen:
    // nothing below that one shows.
    struct Shown {
        const Bitmap* frame;
        RECT place;
        bool coversAll;
    };
    std::vector<Shown> shown;
    for (CWnd* top : TopLevelWindows()) {
        if (!top->IsWindowVisible() || top->IsIconic())
            continue;
        RECT r;
        top->GetWindowRect(&r);
        bool opaque = false;
        const Bitmap& frame = top->PaintFrame(&opaque);
        const bool coversAll = opaque && r.left <= 0 && r.top <= 0 && r.right >= size.cx && r.bottom >= size.cy;
        shown.push_back(Shown{&frame, r, coversAll});
        if (coversAll)
            break;
    }
    Canvas canvas(*screen);
    if (shown.empty() || !shown.back().coversAll)
        canvas.FillReplace(MakeRect(0, 0, size.cx, size.cy), desktop);
    for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
        if (it->coversAll) // opaque over anything is a copy
            canvas.CopyFrom(*it->frame, it->place.left, it->place.top, it->frame->Width(), it->frame->Height(), 0, 0);
        else
            canvas.DrawImage(*it->frame, it->place.left, it->place.top);
    }
}

} // namespace gui
