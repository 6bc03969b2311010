#include "support/x11/TestInputMethod.h"

#include "support/WaitUntil.h"
#include "support/x11/Xvfb.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <cstring>
#include <fstream>
#include <sstream>

namespace testsupport {

namespace {

constexpr const char* kProfile = R"([Groups/0]
Name=Default
Default Layout=us
DefaultIM=pinyin

[Groups/0/Items/0]
Name=keyboard-us
Layout=

[Groups/0/Items/1]
Name=pinyin
Layout=

[GroupOrder]
0=Default
)";

// Whether the X server's XIM_SERVERS names fcitx's server.
bool ServesXim(const std::string& displayName) {
    Display* display = XOpenDisplay(displayName.c_str());
    if (!display)
        return false;
    bool serves = false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, "XIM_SERVERS", False), 0, 64,
                           False, XA_ATOM, &type, &format, &count, &after, &data) == Success &&
        data && format == 32) {
        const auto* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count; ++i)
            if (char* name = XGetAtomName(display, atoms[i])) {
                serves = serves || std::strcmp(name, "@server=fcitx") == 0;
                XFree(name);
            }
    }
    if (data)
        XFree(data);
    XCloseDisplay(display);
    return serves;
}

} // namespace

bool TestInputMethod::Installed() {
    return !FindProgram("fcitx5").empty() && std::filesystem::exists("/usr/share/fcitx5/addon/pinyin.conf");
}

TestInputMethod::TestInputMethod(const std::string& display, const std::filesystem::path& folder) : m_folder(folder) {
    std::filesystem::create_directories(folder / "home" / ".config" / "fcitx5");
    std::ofstream(folder / "home" / ".config" / "fcitx5" / "profile") << kProfile;
    m_bus = std::make_unique<TestSessionBus>(folder);
    if (!m_bus->Running())
        return;
    m_fcitx = std::make_unique<DesktopProcess>(
        std::vector<std::string>{"fcitx5", "--disable=wayland,waylandim,notificationitem,kimpanel"}, display,
        folder / "fcitx5.txt",
        std::vector<std::string>{"HOME=" + (folder / "home").string(), m_bus->Variable(),
                                 "XDG_CONFIG_HOME=" + (folder / "home" / ".config").string()});
    m_running = m_fcitx->Started() &&
                WaitUntil([&] { return ServesXim(display) || m_fcitx->Ended(); }, std::chrono::seconds(30)) &&
                !m_fcitx->Ended();
}

TestInputMethod::~TestInputMethod() {
    m_fcitx.reset();
    m_bus.reset();
}

std::vector<std::pair<std::string, std::string>> TestInputMethod::ProgramEnvironment() const {
    const std::string bus = m_bus ? m_bus->Variable() : std::string();
    return {{"XMODIFIERS", "@im=fcitx"},
            {"GTK_IM_MODULE", "fcitx"},
            {"DBUS_SESSION_BUS_ADDRESS", bus.substr(bus.find('=') + 1)}};
}

bool TestInputMethod::OpensAtTheCaret(Display* display, const RECT& field, int leftReach, std::string& where) {
    std::optional<RECT> candidates;
    const bool atTheCaret = WaitUntil(
        [&] {
            candidates = CandidateWindow(display);
            return candidates && candidates->top >= field.top && candidates->top <= field.bottom + 30 &&
                   candidates->left >= field.left && candidates->left <= field.left + leftReach;
        },
        std::chrono::seconds(20));
    where = (candidates ? "candidates at " + std::to_string(candidates->left) + "," + std::to_string(candidates->top)
                        : std::string("no candidates")) +
            ", the field at " + std::to_string(field.left) + "," + std::to_string(field.top) + "-" +
            std::to_string(field.bottom);
    return atTheCaret;
}

std::optional<RECT> TestInputMethod::CandidateWindow(Display* display) {
    std::optional<RECT> found;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return found;
    for (unsigned i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes;
        // The small window that names the input method for a moment after a switch is not the candidate list.
        if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable ||
            !attributes.override_redirect || attributes.width < 100)
            continue;
        XClassHint hint{};
        if (XGetClassHint(display, children[i], &hint)) {
            if (hint.res_class && std::strcmp(hint.res_class, "fcitx") == 0)
                found =
                    RECT{attributes.x, attributes.y, attributes.x + attributes.width, attributes.y + attributes.height};
            XFree(hint.res_name);
            XFree(hint.res_class);
        }
    }
    if (children)
        XFree(children);
    return found;
}

std::string TestInputMethod::Output() const {
    std::ifstream in(m_folder / "fcitx5.txt");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace testsupport
