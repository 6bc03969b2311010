#pragma once
// The 5x5 colour matrix of image drawing: a straight colour as the row vector [r g b a 1] (each 0..1) times
// the matrix gives the new colour; results are clamped to 0..1. m[4] holds the added offsets.
#include "platform/gui/canvas/Bitmap.h"

namespace gui {

struct ColorMatrix {
    float m[5][5];
    static ColorMatrix Identity();
};

// Transforms every pixel of `bitmap` in place (straight colours, re-premultiplied afterwards).
void ApplyColorMatrix(Bitmap& bitmap, const ColorMatrix& matrix);
// The same for one straight colour; the reference the pixel loop must agree with.
Argb TransformColor(Argb colour, const ColorMatrix& matrix);

} // namespace gui
