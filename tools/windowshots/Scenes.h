#pragma once
// Every window of the launcher, built headless with demo data and photographed: the scenes the windowshots
// tool writes to PNG and the look tests compare with their reference pictures. Each shot keeps, beside its
// picture, every text the window drew there (where, in which colour and size, by which control), so that the
// text contrast can be measured on the picture.
#include "platform/gui/canvas/Bitmap.h"
#include "platform/gui/canvas/GdiTypes.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace windowshots {

// One text as it shows in a shot: its box in the picture, the colour it was drawn in and its font.
struct ShownText {
    std::string control; // the skin name of the control that drew it, else its class and id
    std::wstring text;
    RECT box{};
    gui::Argb colour = 0;
    int pixelSize = 0;
    bool bold = false;
    bool cutAcross = false; // the text did not fit its place across (gui::DrawnText)
    bool editable = false;  // drawn by an edit field, whose text scrolls under its caret
};

struct Shot {
    std::string name;  // file name without ".png"
    std::string title; // what the contact sheet calls it
    std::unique_ptr<gui::Bitmap> picture;
    std::vector<ShownText> texts;
};

// The names of all scenes, in the order they are rendered.
std::vector<std::string> SceneNames();

// Renders every scene (or those named in `only`, when it is not empty) one after another on the calling thread
// and hands each shot to `take`. Sets up the default skin, a headless screen and a quiet message-box service for
// the run and restores them afterwards. Unknown names in `only` are returned.
std::vector<std::string> RenderScenes(const std::vector<std::string>& only, const std::function<void(Shot&)>& take);

} // namespace windowshots
