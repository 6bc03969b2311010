#include "platform/gui/present/X11ModalOrder.h"

#include "platform/gui/present/XErrorTrap.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>

namespace gui {

void RaiseOverItsOwners(Display* display, unsigned long root, unsigned long window) {
    // The chain from the window down to the lowest it stands over; a loop or a window gone ends it.
    constexpr int kLongestChain = 16;
    std::vector<Window> chain{window};
    TrappedXErrors(display, [&] {
        Window over = None;
        while (chain.size() < kLongestChain && XGetTransientForHint(display, chain.back(), &over) && over != None &&
               over != root && std::find(chain.begin(), chain.end(), over) == chain.end())
            chain.push_back(over);
    });
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        XEvent request{};
        request.xconfigurerequest.type = ConfigureRequest;
        request.xconfigurerequest.display = display;
        request.xconfigurerequest.parent = root;
        request.xconfigurerequest.window = *it;
        request.xconfigurerequest.detail = Above;
        request.xconfigurerequest.above = None;
        request.xconfigurerequest.value_mask = CWStackMode;
        TrappedXErrors(display, [&] {
            XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
            XRaiseWindow(display, *it);
        });
    }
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
