/*
 * Makes the input context of a window, over-the-spot where the input method lists that style and
 * root-window style otherwise, and moves the caret place later. Creation asks for the styles
 * first, makes the font set only if one is needed, and falls through to the plain style whenever a
 * step yields nothing.
 */
#include "platform/gui/present/X11InputSpot.h"

#include "platform/os/DebugOutput.h"

#include <string>

namespace gui {

namespace {

bool Offers(XIM method, XIMStyle wanted) {
    XIMStyles* styles = nullptr;
    // XGetIMValues returns null on success and the name of the refused argument on failure, so a
    // non-null result means no list.
    if (XGetIMValues(method, XNQueryInputStyle, &styles, nullptr) || !styles)
        return false;
    bool offered = false;
    for (unsigned short i = 0; i < styles->count_styles; ++i)
        offered = offered || styles->supported_styles[i] == wanted;
    XFree(styles);
    return offered;
}

} // namespace

XIC CreateInputContext(Display* display, XIM method, Window window, XFontSet& fontSet, XPoint spot) {
    constexpr XIMStyle overTheSpot = XIMPreeditPosition | XIMStatusNothing;
    const bool offered = Offers(method, overTheSpot);
    if (offered && !fontSet) {
        // Over-the-spot contexts need a font set, though the input method draws with its own: any font the
        // server has.
        char** missing = nullptr;
        int missingCount = 0;
        char* fallback = nullptr;
        fontSet = XCreateFontSet(display, "-*-*-*-*-*-*-*-*-*-*-*-*-*-*", &missing, &missingCount, &fallback);
        // Only the list of missing charsets is the caller's to free; the fallback string belongs
        // to the font set.
        if (missing)
            XFreeStringList(missing);
    }
    if (offered && fontSet) {
        XVaNestedList preedit = XVaCreateNestedList(0, XNSpotLocation, &spot, XNFontSet, fontSet, nullptr);
        XIC context = XCreateIC(method, XNInputStyle, overTheSpot, XNClientWindow, window, XNFocusWindow, window,
                                XNPreeditAttributes, preedit, nullptr);
        // This frees the list alone: `fontSet` must outlive the context.
        XFree(preedit);
        if (context)
            return context;
    }
    static bool told = false;
    if (!told) {
        told = true;
        OutputDebugStringW(L"keyboard: the input method offers no over-the-spot style; it is not told where the "
                           L"caret is\n");
    }
    // Reached also when the style is offered but no font set or context could be made.
    return XCreateIC(method, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, window, XNFocusWindow,
                     window, nullptr);
}

// A context in another style refuses the spot (XSetICValues names the attribute it did not take): nothing changes.
void PlaceInputSpot(XIC context, XPoint spot) {
    XVaNestedList preedit = XVaCreateNestedList(0, XNSpotLocation, &spot, nullptr);
    XSetICValues(context, XNPreeditAttributes, preedit, nullptr);
    XFree(preedit);
}

} // namespace gui
