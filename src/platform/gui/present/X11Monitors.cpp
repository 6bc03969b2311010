/*
 * Takes a snapshot of the desktop for placing windows: screen size, monitor rectangles, the
 * manager's work area, the strips docks reserve, and the pointer. Monitors come from RandR, the
 * rest from root and client window properties read through one trapped helper, so a missing hint
 * just leaves its part of the layout empty or at its default. To keep the snapshot current,
 * WatchScreenChanges is called once, and events are then passed to IsScreenChange, which also
 * refreshes the screen size Xlib caches. A layout read after that sees the new size.
 */
#include "platform/gui/present/X11Monitors.h"

#include "platform/gui/present/XErrorTrap.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>

namespace gui {

namespace {

// A property of 32-bit cardinals; empty when the window has none (or is gone: the read runs trapped).
std::vector<long> Cardinals(Display* d, Window window, const char* name, Atom type = XA_CARDINAL) {
    std::vector<long> values;
    const Atom property = XInternAtom(d, name, False);
    TrappedXErrors(d, [&] {
        Atom actual = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        // Xlib hands 32-bit items over as an array of C longs, 8 bytes each on 64-bit Linux, hence
        // the cast to long. A property of another type comes back with no items, so the result
        // stays empty. At most 4096 items are read.
        if (XGetWindowProperty(d, window, property, 0, 4096, False, type, &actual, &format, &count, &after, &data) ==
                Success &&
            data && format == 32)
            values.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
        if (data)
            XFree(data);
    });
    return values;
}

bool HasRandr(Display* d, int& eventBase) {
    int errorBase = 0, major = 0, minor = 0;
    return XRRQueryExtension(d, &eventBase, &errorBase) && XRRQueryVersion(d, &major, &minor) &&
           (major > 1 || minor >= 2);
}

std::vector<Monitor> RandrMonitors(Display* d, Window root) {
    std::vector<Monitor> monitors;
    int eventBase = 0, major = 0, minor = 0, errorBase = 0;
    if (!XRRQueryExtension(d, &eventBase, &errorBase) || !XRRQueryVersion(d, &major, &minor))
        return monitors;
    // RandR 1.5 has the server list monitors itself, so one that spans several outputs is a single
    // entry. Older servers are asked output by output below.
    if (major > 1 || minor >= 5) {
        int count = 0;
        if (XRRMonitorInfo* info = XRRGetMonitors(d, root, True, &count)) {
            for (int i = 0; i < count; ++i)
                monitors.push_back(
                    Monitor{RECT{info[i].x, info[i].y, info[i].x + info[i].width, info[i].y + info[i].height},
                            info[i].primary != 0});
            XRRFreeMonitors(info);
        }
        return monitors;
    }
    if (minor < 2)
        return monitors;
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(d, root);
    if (!resources)
        return monitors;
    const RROutput primary = XRRGetOutputPrimary(d, root);
    for (int i = 0; i < resources->noutput; ++i) {
        XRROutputInfo* output = XRRGetOutputInfo(d, resources, resources->outputs[i]);
        // A connected output that is switched off has no crtc and so no place on the screen.
        // Mirrored outputs can share a crtc, and its rectangle is then listed once for each.
        if (output && output->connection == RR_Connected && output->crtc)
            if (XRRCrtcInfo* crtc = XRRGetCrtcInfo(d, resources, output->crtc)) {
                if (crtc->width > 0 && crtc->height > 0)
                    monitors.push_back(Monitor{RECT{crtc->x, crtc->y, crtc->x + static_cast<int>(crtc->width),
                                                    crtc->y + static_cast<int>(crtc->height)},
                                               resources->outputs[i] == primary});
                XRRFreeCrtcInfo(crtc);
            }
        if (output)
            XRRFreeOutputInfo(output);
    }
    XRRFreeScreenResources(resources);
    return monitors;
}

// The rectangles the docks the manager lists keep along the screen's edges.
std::vector<RECT> PanelStruts(Display* d, Window root, SIZE screen) {
    std::vector<RECT> panels;
    // A client may close after the list was read; its struts then read as empty and it is skipped.
    for (const long client : Cardinals(d, root, "_NET_CLIENT_LIST", XA_WINDOW)) {
        const Window window = static_cast<Window>(client);
        std::vector<long> strut = Cardinals(d, window, "_NET_WM_STRUT_PARTIAL");
        if (strut.size() < 12) {
            strut = Cardinals(d, window, "_NET_WM_STRUT");
            if (strut.size() < 4)
                continue;
            // Without the partial form a strut runs along its whole edge.
            strut.resize(12, 0);
            // The ends are inclusive, hence the minus one: on a 1920x1080 screen a left strut runs
            // from 0 to 1079.
            strut[4] = strut[6] = 0, strut[5] = strut[7] = screen.cy - 1;
            strut[8] = strut[10] = 0, strut[9] = strut[11] = screen.cx - 1;
        }
        // Clamped before narrowing to int, so that a wild value from another client cannot
        // overflow the sums below.
        const auto at = [&](size_t i) { return static_cast<int>(std::clamp(strut[i], 0L, 1L << 20)); };
        // left, right, top, bottom, then the start and end of each along its edge (inclusive).
        if (at(0) > 0)
            panels.push_back(RECT{0, at(4), at(0), at(5) + 1});
        // RECT's right and bottom are exclusive, so one is added to the inclusive end. A right
        // strut of 48 over 0 to 1079 on a 1920 wide screen gives 1872, 0, 1920, 1080.
        if (at(1) > 0)
            panels.push_back(RECT{screen.cx - at(1), at(6), screen.cx, at(7) + 1});
        if (at(2) > 0)
            panels.push_back(RECT{at(8), 0, at(9) + 1, at(2)});
        if (at(3) > 0)
            panels.push_back(RECT{at(10), screen.cy - at(3), at(11) + 1, screen.cy});
    }
    return panels;
}

} // namespace

DesktopLayout ReadDesktopLayout(Display* d, int screen) {
    DesktopLayout layout;
    const Window root = RootWindow(d, screen);
    layout.screen = SIZE{DisplayWidth(d, screen), DisplayHeight(d, screen)};
    layout.monitors = RandrMonitors(d, root);
    const std::vector<long> areas = Cardinals(d, root, "_NET_WORKAREA");
    const std::vector<long> current = Cardinals(d, root, "_NET_CURRENT_DESKTOP");
    size_t index = current.empty() ? 0 : static_cast<size_t>(std::max(0L, current[0]));
    // The work area holds four values per desktop. With eight values and desktop 2 current, 12
    // exceeds 8 and the first desktop's area is used.
    if ((index + 1) * 4 > areas.size())
        index = 0;
    if (areas.size() >= 4) {
        const RECT area{static_cast<int>(areas[index * 4]), static_cast<int>(areas[index * 4 + 1]),
                        static_cast<int>(areas[index * 4] + areas[index * 4 + 2]),
                        static_cast<int>(areas[index * 4 + 1] + areas[index * 4 + 3])};
        // A work area empty or outside the screen is a broken hint (a manager that has not yet seen a shrink).
        if (area.left >= 0 && area.top >= 0 && area.right > area.left && area.bottom > area.top &&
            area.right <= layout.screen.cx && area.bottom <= layout.screen.cy)
            layout.announcedWorkArea = area;
    }
    layout.panels = PanelStruts(d, root, layout.screen);
    Window rootReturn = 0, child = 0;
    int x = 0, y = 0, windowX = 0, windowY = 0;
    unsigned mask = 0;
    // Fails when the pointer is on another X screen; the layout's pointer then keeps its default.
    if (XQueryPointer(d, root, &rootReturn, &child, &x, &y, &windowX, &windowY, &mask))
        layout.pointer = POINT{x, y};
    return layout;
}

bool WatchScreenChanges(Display* d, int screen) {
    int eventBase = 0;
    if (!HasRandr(d, eventBase))
        return false;
    XRRSelectInput(d, RootWindow(d, screen), RRScreenChangeNotifyMask);
    return true;
}

// Width and height are written only when this returns true.
bool IsScreenChange(Display* d, int screen, XEvent& event, int& width, int& height) {
    if (event.type < LASTEvent) // a core event
        return false;
    // The server assigns extension event numbers at run time, so the base is queried instead of
    // assumed.
    int eventBase = 0, errorBase = 0;
    if (!XRRQueryExtension(d, &eventBase, &errorBase) || event.type != eventBase + RRScreenChangeNotify)
        return false;
    // Must come before the size is read: DisplayWidth and DisplayHeight return Xlib's cached
    // values, which stay at the old size until this call.
    XRRUpdateConfiguration(&event);
    width = DisplayWidth(d, screen);
    height = DisplayHeight(d, screen);
    return true;
}

} // namespace gui
