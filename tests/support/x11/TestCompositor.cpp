/*
 * Runs picom on a test's X server with either a bare command line or an edited copy of the
 * packaged sample configuration. The constructor checks the installation, prepares the arguments,
 * starts the process and watches the compositing selection through a short-lived connection of its
 * own. Each early return leaves Running() false and no process to kill. HOME, the configuration
 * folder and the output file all lie in the object's temporary folder.
 */
#include "support/x11/TestCompositor.h"

#include "support/TempDir.h"
#include "support/WaitUntil.h"
#include "support/x11/DesktopProcess.h"
#include "support/x11/Xvfb.h"

#include <X11/Xlib.h>

#include <filesystem>
#include <vector>

namespace testsupport {

namespace {

constexpr const char* kPicomSample = "/usr/share/doc/picom/examples/picom.sample.conf";

// Debian's sample configuration with vsync off: Xvfb has no vertical blank to wait for.
bool WritePicomSample(const std::filesystem::path& file) {
    if (!std::filesystem::exists(kPicomSample))
        return false;
    std::string text = ReadFile(kPicomSample);
    // The leading newline ties the match to the start of a line, so a commented "# vsync = true;"
    // is not taken for the setting. Without a match nothing is written and the compositor is not
    // started.
    const std::string vsync = "\nvsync = true;";
    const size_t at = text.find(vsync);
    if (at == std::string::npos)
        return false;
    text.replace(at, vsync.size(), "\nvsync = false;");
    WriteFile(file, text);
    return true;
}

} // namespace

const char* NameOf(CompositorKind kind) {
    return kind == CompositorKind::PicomShadows ? "picom --shadow" : "picom on its sample configuration";
}

const char* PackageOf(CompositorKind) {
    return "picom";
}

bool TestCompositor::Installed(CompositorKind kind) {
    return !FindProgram("picom").empty() &&
           (kind != CompositorKind::PicomSample || std::filesystem::exists(kPicomSample));
}

TestCompositor::TestCompositor(const std::string& display, CompositorKind kind) {
    if (!Installed(kind))
        return;
    const std::filesystem::path& folder = m_folder.path();
    std::vector<std::string> args{"picom"};
    if (kind == CompositorKind::PicomShadows) {
        // No configuration file at all, the user's or the system's: only what the command line says.
        args.insert(args.end(), {"--config", "/dev/null", "--shadow", "--backend", "xrender"});
    } else {
        if (!WritePicomSample(folder / "picom.conf"))
            return;
        args.insert(args.end(), {"--config", (folder / "picom.conf").string()});
    }
    Display* probe = XOpenDisplay(display.c_str());
    if (!probe)
        return;
    const Atom selection = XInternAtom(probe, "_NET_WM_CM_S0", False);
    m_process = std::make_unique<DesktopProcess>(
        args, display, folder / "output.txt",
        std::vector<std::string>{"HOME=" + folder.string(), "XDG_CONFIG_HOME=" + (folder / "config").string()});
    // The wait ends on either outcome, an owned selection or an ended process, so that a picom
    // that quits at once does not use up the whole timeout. The last test tells the two apart.
    m_running = m_process->Started() &&
                WaitUntil([&] { return XGetSelectionOwner(probe, selection) != None || m_process->Ended(); }) &&
                !m_process->Ended();
    XCloseDisplay(probe);
}

TestCompositor::~TestCompositor() {
    if (m_process)
        m_process->Kill();
}

std::string TestCompositor::Output() const {
    return std::filesystem::exists(m_folder / "output.txt") ? ReadFile(m_folder / "output.txt") : std::string();
}

} // namespace testsupport
