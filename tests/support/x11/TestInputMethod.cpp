/*
 * Starts fcitx5 or ibus on a private session bus and lets a test drive it, watch its candidate
 * window and disturb its XIM server. The constructor writes the profile, starts the bus, then the
 * daemon, and waits until the XIM name is owned on the X server; for ibus it also selects the
 * pinyin engine. The processes share one environment and one output file, both built from the
 * test's folder. The calls that stop, kill and restart the XIM server look for the ibus name, and
 * the pid of a stopped server is kept so that it can be continued.
 */
#include "support/x11/TestInputMethod.h"

#include "support/WaitUntil.h"
#include "support/x11/SystemTray.h"
#include "support/x11/XInput.h"
#include "support/x11/Xvfb.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <csignal>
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

// Whether the X server's XIM_SERVERS names `server` and a window owns that name.
bool ServesXim(const std::string& displayName, const std::string& server) {
    Display* display = XOpenDisplay(displayName.c_str());
    if (!display)
        return false;
    bool serves = false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // Reads at most 64 items of the root window's list, one atom each.
    if (XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, "XIM_SERVERS", False), 0, 64,
                           False, XA_ATOM, &type, &format, &count, &after, &data) == Success &&
        data && format == 32) {
        // Xlib hands out format-32 data as an array of longs, whatever the size of a long, so the
        // bytes can be read as Atom values directly.
        const auto* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count; ++i)
            if (char* name = XGetAtomName(display, atoms[i])) {
                // Both halves are needed: the property can still list a name whose server has
                // gone, and only a living window can own the selection.
                serves = serves || (name == "@server=" + server && XGetSelectionOwner(display, atoms[i]) != None);
                XFree(name);
            }
    }
    if (data)
        XFree(data);
    XCloseDisplay(display);
    return serves;
}

constexpr const char* kIbusXim = "/usr/libexec/ibus-x11";

} // namespace

bool TestInputMethod::Installed(Server server) {
    if (server == Server::Ibus)
        return !FindProgram("ibus-daemon").empty() && std::filesystem::exists(kIbusXim) &&
               std::filesystem::exists("/usr/libexec/ibus-engine-libpinyin");
    return !FindProgram("fcitx5").empty() && std::filesystem::exists("/usr/share/fcitx5/addon/pinyin.conf");
}

TestInputMethod::TestInputMethod(const std::string& display, const std::filesystem::path& folder, Server server)
    : m_display(display), m_folder(folder), m_server(server) {
    std::filesystem::create_directories(folder / "home" / ".config" / "fcitx5");
    if (server == Server::Fcitx5)
        std::ofstream(folder / "home" / ".config" / "fcitx5" / "profile") << kProfile;
    // The bus comes before the daemon because Environment() takes the bus address from m_bus.
    m_bus = std::make_unique<TestSessionBus>(folder);
    if (!m_bus->Running())
        return;
    // The socket given in --address is the same path that Environment() and ProgramEnvironment()
    // put in IBUS_ADDRESS. Change all three together, or clients look for the daemon in the wrong
    // place.
    if (server == Server::Ibus)
        m_daemon = std::make_unique<DesktopProcess>(
            std::vector<std::string>{"ibus-daemon", "--xim", "--replace",
                                     "--address=unix:path=" + (folder / "ibus-bus").string()},
            display, folder / "input-method.txt", Environment());
    else
        m_daemon = std::make_unique<DesktopProcess>(
            std::vector<std::string>{"fcitx5", "--disable=wayland,waylandim,notificationitem,kimpanel"}, display,
            folder / "input-method.txt", Environment());
    // An early end of the daemon also finishes the wait, and the last check turns that case into
    // false.
    m_running = m_daemon->Started() &&
                WaitUntil([&] { return ServesXim() || m_daemon->Ended(); }, std::chrono::seconds(30)) &&
                !m_daemon->Ended();
    if (m_running && server == Server::Ibus)
        m_running = SelectPinyin();
}

bool TestInputMethod::SelectPinyin() {
    // Set once the daemon has its engines in (a first ask may come too early).
    return WaitUntil(
        [&] {
            // One try sets the engine, then asks for its name in a second process. The answer
            // alone decides: a set command that ran but had no effect yields another name and
            // leads to a further try.
            DesktopProcess set({"ibus", "engine", "libpinyin"}, m_display, m_folder / "input-method.txt",
                               Environment());
            if (!set.EndsWithin(std::chrono::seconds(10)))
                return false;
            // The shell writes engine.txt to its working directory while the test reads it from
            // m_folder, so the two must be the same folder.
            DesktopProcess ask({"sh", "-c", "ibus engine > engine.txt"}, m_display, m_folder / "input-method.txt",
                               Environment());
            ask.EndsWithin(std::chrono::seconds(10));
            std::ifstream engine(m_folder / "engine.txt");
            std::string name;
            std::getline(engine, name);
            return name == "libpinyin";
        },
        std::chrono::seconds(30));
}

TestInputMethod::~TestInputMethod() {
    // A stopped process does not act on SIGTERM until it is continued, so this comes before
    // anything is ended. The bus goes last, after the programs that were started with its address.
    ContinueXimServer();
    m_ximServer.reset();
    m_daemon.reset();
    m_bus.reset();
}

std::vector<std::string> TestInputMethod::Environment() const {
    std::vector<std::string> env{"HOME=" + (m_folder / "home").string(), m_bus->Variable(),
                                 "XDG_CONFIG_HOME=" + (m_folder / "home" / ".config").string()};
    if (m_server == Server::Ibus) {
        // Settings in memory: no settings service to start, nothing kept.
        env.push_back("GSETTINGS_BACKEND=memory");
        env.push_back("IBUS_ADDRESS=unix:path=" + (m_folder / "ibus-bus").string());
    }
    return env;
}

bool TestInputMethod::ServesXim() const {
    // The qualifier picks the free function; a plain ServesXim would find this member, which takes
    // no arguments.
    return testsupport::ServesXim(m_display, m_server == Server::Ibus ? "ibus" : "fcitx");
}

std::vector<std::pair<std::string, std::string>> TestInputMethod::ProgramEnvironment() const {
    // The variable has the form NAME=value and is cut at its first '=', so NAME=unix:path=/tmp/b
    // gives unix:path=/tmp/b with the later '=' kept. An empty text stays empty, since npos + 1
    // wraps to 0.
    const std::string bus = m_bus ? m_bus->Variable() : std::string();
    const char* name = m_server == Server::Ibus ? "ibus" : "fcitx";
    std::vector<std::pair<std::string, std::string>> env{{"XMODIFIERS", std::string("@im=") + name},
                                                         {"GTK_IM_MODULE", name},
                                                         {"DBUS_SESSION_BUS_ADDRESS", bus.substr(bus.find('=') + 1)}};
    if (m_server == Server::Ibus)
        env.emplace_back("IBUS_ADDRESS", "unix:path=" + (m_folder / "ibus-bus").string());
    return env;
}

bool TestInputMethod::StartComposing(Display* display) {
    return WaitUntil(
        [&] {
            // Each try types one letter and gives the window 2 s. BackSpace then removes the
            // letter, so that failed tries do not pile up in the field. SelectPinyin() has a wait
            // of up to 30 s of its own, so a single try can take longer than the outer limit
            // suggests.
            TypeKeys(display, {}, XK_n);
            if (WaitUntil([&] { return CandidateWindow(display).has_value(); }, std::chrono::seconds(2)))
                return true;
            TypeKeys(display, {}, XK_BackSpace);
            SelectPinyin();
            return false;
        },
        std::chrono::seconds(30));
}

pid_t TestInputMethod::XimServer() const {
    // The program behind the window that owns the server's name (ibus-daemon starts its XIM server detached).
    Display* display = XOpenDisplay(m_display.c_str());
    if (!display)
        return 0;
    const Window owner = XGetSelectionOwner(display, XInternAtom(display, "@server=ibus", False));
    const pid_t pid = owner != None ? ClientPid(display, owner) : 0;
    XCloseDisplay(display);
    return pid;
}

void TestInputMethod::KillXimServer() {
    // A server started by StartXimServer() is ended through its process object; the daemon's own
    // one is known only by the pid behind the XIM name.
    if (m_ximServer) {
        m_ximServer->Kill();
        return;
    }
    // The test for 0 matters: kill() with pid 0 would signal the test's own process group.
    if (const pid_t pid = XimServer())
        kill(pid, SIGKILL);
}

bool TestInputMethod::StopXimServer() {
    // Only one stopped pid is remembered, so an earlier one is continued before it can be
    // overwritten.
    ContinueXimServer();
    const pid_t pid = XimServer();
    if (pid == 0 || kill(pid, SIGSTOP) != 0)
        return false;
    // Kept before the wait, so the destructor continues the process even when the state is not
    // seen in time.
    m_stoppedXimServer = pid;
    // Stopped once its state says so ("T" after the name in parentheses).
    return WaitUntil([&] {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        // The search runs from the end because a program's name may itself contain parentheses. In
        // "812 (ibus-x11) T 800" the two characters after the last ')' are " T".
        const size_t nameEnd = line.rfind(')');
        return nameEnd != std::string::npos && line.compare(nameEnd + 1, 2, " T") == 0;
    });
}

void TestInputMethod::ContinueXimServer() {
    // The pid is cleared as it is used, so a second call sends nothing.
    if (m_stoppedXimServer != 0)
        kill(std::exchange(m_stoppedXimServer, 0), SIGCONT);
}

// Call this once the former server has gone: ServesXim() sees that the name is owned but not by
// which process, so a surviving server would satisfy the wait at once.
bool TestInputMethod::StartXimServer() {
    m_ximServer = std::make_unique<DesktopProcess>(std::vector<std::string>{kIbusXim}, m_display,
                                                   m_folder / "input-method.txt", Environment());
    return m_ximServer->Started() &&
           WaitUntil([&] { return ServesXim() || m_ximServer->Ended(); }, std::chrono::seconds(30)) &&
           !m_ximServer->Ended();
}

bool TestInputMethod::OpensAtTheCaret(Display* display, const RECT& field, int leftReach, std::string& where) const {
    std::optional<RECT> candidates;
    const bool atTheCaret = WaitUntil(
        [&] {
            candidates = CandidateWindow(display);
            // For a field with left 50, top 100 and bottom 120 and a leftReach of 40, the window's
            // top must lie in 100 to 150 and its left edge in 50 to 90.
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

std::optional<RECT> TestInputMethod::CandidateWindow(Display* display) const {
    const char* windowClass = m_server == Server::Ibus ? "Ibus-ui-gtk3" : "fcitx";
    std::optional<RECT> found;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    // Only direct children of the root are looked at. Override-redirect windows are not reparented
    // by a window manager, so the candidate window is found here and its x and y are already
    // screen coordinates.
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
            if (hint.res_class && std::strcmp(hint.res_class, windowClass) == 0)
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

// Holds what the daemon, the ibus commands and a restarted XIM server wrote, as they are all given
// this file; empty when it cannot be opened.
std::string TestInputMethod::Output() const {
    std::ifstream in(m_folder / "input-method.txt");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace testsupport
