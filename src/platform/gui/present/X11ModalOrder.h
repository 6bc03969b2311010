#pragma once
// The order of the launcher's modal windows on an X desktop, where the manager does not keep it by itself: a window
// brought to the front comes up over the windows it stands over (those it is transient for) under a manager that
// keeps no owner's order (one without EWMH transients raises only what it is asked to), and a dialog the manager
// iconifies alone while the window it stands over stays shown is brought back, as the player could reach it nowhere
// else (it is kept out of the taskbar and pager, and its owner is disabled under it).
#include <chrono>
#include <map>
#include <optional>
#include <vector>

struct _XDisplay;

namespace gui {

// The root's child that holds `window`: the manager's frame around it, else the window itself; None for the root
// or a window not in the root's tree (gone). Errors are the caller's to trap.
unsigned long TopOfTree(_XDisplay* display, unsigned long root, unsigned long window);

// Raises `window` over the windows it is transient for: each of them first, from the lowest, then `window` itself.
// Every raise is asked as ICCCM has a framed window ask it (a ConfigureRequest sent to the root, which a manager
// acts on for its frame) and made on the root's child that holds the window too (the manager's frame, which a
// manager that ignores the request stacks nowhere else; the window itself where it has no frame, which a manager
// is asked for by the server). Nothing is asked when the window stands on top already. The display is locked by the
// caller.
void RaiseOverItsOwners(_XDisplay* display, unsigned long root, unsigned long window);
// The same raises, asked also when `window` stands on top already (a window it stands over may be covered).
void RaiseChain(_XDisplay* display, unsigned long root, unsigned long window);

// Whether `window` stands below `other` on the screen: the root's child that holds it (the manager's frame, or the
// window itself where it has none) is lower in the root's stacking order than the one that holds `other`. False when
// either is not on the screen or both lie in one frame. The display is locked by the caller.
bool StandsBelow(_XDisplay* display, unsigned long root, unsigned long window, unsigned long other);
// Whether `window`, or a window between it and `other` in the chain of windows it stands over (WM_TRANSIENT_FOR),
// stands below `other`: a box kept over a window can leave the window between them covered. The chain reaches
// `other` at `other` or a window inside it (a dialog it hosts); where it does not, `window` alone counts. The display
// is locked by the caller.
bool ChainStandsBelow(_XDisplay* display, unsigned long root, unsigned long window, unsigned long other);

// The owned windows the manager iconified alone, with when, until they are brought back or shown again.
class LoneIconifies {
public:
    // How long a manager may take to iconify the owner too (it iconifies a window with its transients one by one).
    static constexpr auto kOwnerTime = std::chrono::milliseconds(500);
    void Iconified(unsigned long window, std::chrono::steady_clock::time_point at);
    void Forget(unsigned long window);
    // The windows due to be looked at now (taken out), and the time of the next one due, if any.
    std::vector<unsigned long> Due(std::chrono::steady_clock::time_point now,
                                   std::optional<std::chrono::steady_clock::time_point>& next);
    // A window mapped again to bring it back: it is brought to the front once the manager shows it (TakeShown).
    void BroughtBack(unsigned long window) { m_broughtBack.push_back(window); }
    bool TakeShown(unsigned long window) { return std::erase(m_broughtBack, window) != 0; }

private:
    std::map<unsigned long, std::chrono::steady_clock::time_point> m_since;
    std::vector<unsigned long> m_broughtBack;
};

} // namespace gui
