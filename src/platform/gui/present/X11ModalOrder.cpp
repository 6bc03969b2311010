#include "platform/gui/present/X11ModalOrder.h"

#include "platform/gui/present/XErrorTrap.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>

namespace gui {

namespace {

// Whether the root's child that holds `window` is the top-most shown one.
bool OnTop(Display* display, Window root, Window window) {
    const Window top = TopOfTree(display, root, window);
    Window rootReturn = None, parent = None;
    Window* children = nullptr;
    unsigned count = 0;
    if (top == None || !XQueryTree(display, root, &rootReturn, &parent, &children, &count))
        return false;
    bool onTop = false;
    for (unsigned i = count; i-- > 0;) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable)
            continue;
        onTop = children[i] == top;
        break;
    }
    if (children)
        XFree(children);
    return onTop;
}

// The chain from `window` down to the lowest window it stands over (WM_TRANSIENT_FOR), `window` first; a loop or a
// window gone ends it.
std::vector<Window> TransientChain(Display* display, Window root, Window window) {
    constexpr int kLongestChain = 16;
    std::vector<Window> chain{window};
    TrappedXErrors(display, [&] {
        Window over = None;
        while (chain.size() < kLongestChain && XGetTransientForHint(display, chain.back(), &over) && over != None &&
               over != root && std::find(chain.begin(), chain.end(), over) == chain.end())
            chain.push_back(over);
    });
    return chain;
}

} // namespace

unsigned long TopOfTree(Display* display, unsigned long root, unsigned long window) {
    for (int depth = 0; window != None && depth < 16; ++depth) {
        Window rootReturn = None, parent = None;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, window, &rootReturn, &parent, &children, &count))
            return None;
        if (children)
            XFree(children);
        if (parent == root)
            return window;
        window = parent;
    }
    return None;
}

void RaiseOverItsOwners(Display* display, unsigned long root, unsigned long window) {
    // Already on top: nothing to ask, which a manager would answer by stacking its own order again (xmonad, which
    // then gives the keyboard back to the window it thinks has it).
    bool onTop = false;
    TrappedXErrors(display, [&] { onTop = OnTop(display, root, window); });
    if (!onTop)
        RaiseChain(display, root, window);
}

void RaiseChain(Display* display, unsigned long root, unsigned long window) {
    const std::vector<Window> chain = TransientChain(display, root, window);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        XEvent request{};
        request.xconfigurerequest.type = ConfigureRequest;
        request.xconfigurerequest.display = display;
        request.xconfigurerequest.parent = root;
        request.xconfigurerequest.window = *it;
        request.xconfigurerequest.detail = Above;
        request.xconfigurerequest.above = None;
        request.xconfigurerequest.value_mask = CWStackMode;
        // The root's child that holds the window is raised itself: inside a manager's frame a raise of the window
        // only stacks it within the frame, and a manager that keeps the stacking of its frames to itself does not
        // act on the request. Where there is no frame that is the window.
        TrappedXErrors(display, [&] {
            XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
            const Window top = TopOfTree(display, root, *it);
            XRaiseWindow(display, top != None ? top : *it);
        });
    }
}

bool ChainStandsBelow(Display* display, unsigned long root, unsigned long window, unsigned long other) {
    const std::vector<Window> chain = TransientChain(display, root, window);
    // The chain reaches `other` at a window on the screen with it: itself, or one inside it (a dialog it hosts).
    Window otherTop = None;
    std::vector<Window> tops;
    TrappedXErrors(display, [&] {
        otherTop = TopOfTree(display, root, other);
        for (const Window between : chain)
            tops.push_back(TopOfTree(display, root, between));
    });
    const auto reached = std::find(tops.begin(), tops.end(), otherTop);
    const auto end = chain.begin() + (reached - tops.begin());
    if (otherTop == None || reached == tops.end())
        return StandsBelow(display, root, window, other);
    return std::any_of(chain.begin(), end, [&](Window between) { return StandsBelow(display, root, between, other); });
}

bool StandsBelow(Display* display, unsigned long root, unsigned long window, unsigned long other) {
    bool below = false;
    TrappedXErrors(display, [&] {
        const Window top = TopOfTree(display, root, window);
        const Window otherTop = TopOfTree(display, root, other);
        if (top == None || otherTop == None || top == otherTop)
            return;
        Window rootReturn = None, parent = None;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, root, &rootReturn, &parent, &children, &count))
            return;
        // Bottom first: the first of the two met is the lower.
        for (unsigned i = 0; i < count; ++i)
            if (children[i] == top || children[i] == otherTop) {
                below = children[i] == top;
                break;
            }
        if (children)
            XFree(children);
    });
    return below;
}

void LoneIconifies::Iconified(unsigned long window, std::chrono::steady_clock::time_point at) {
    m_since.emplace(window, at);
}

void LoneIconifies::Forget(unsigned long window) {
    m_since.erase(window);
    std::erase(m_broughtBack, window);
}

std::vector<unsigned long> LoneIconifies::Due(std::chrono::steady_clock::time_point now,
                                              std::optional<std::chrono::steady_clock::time_point>& next) {
    std::vector<unsigned long> due;
    for (auto it = m_since.begin(); it != m_since.end();) {
        const auto at = it->second + kOwnerTime;
        if (now >= at) {
            due.push_back(it->first);
            it = m_since.erase(it);
            continue;
        }
        next = std::min(next.value_or(at), at);
        ++it;
    }
    return due;
}

} // namespace gui
