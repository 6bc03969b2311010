// The launcher's self-update against curl in one run: the time from the start of launcher v1 until v2 has
// resumed in the client folder (download, MD5 check, hand-over, copy, start of v2), beside curl downloading the
// same v2 file from the same loopback server. The difference is what the hand-over costs beyond the download.
//
// Usage: bench_selfupdate [size of v2 in MiB, default 20] [runs, default 5]
// v2 is the built launcher without debug sections, grown to the size with a padding section, with its settings
// attached. Prints each run and the medians.
#include "core/settings/UpdateSetting.h"
#include "support/OperatorSite.h"
#include "support/TempDir.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point start, Clock::time_point end) {
    return std::chrono::duration<double, std::milli>(end - start).count();
}

// Runs a program to its end; its exit code, -1 when it could not run. stdout goes to `out` when given.
int Run(const std::vector<std::string>& args, int outFd = -1) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (outFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, outFd, 1);
        posix_spawn_file_actions_adddup2(&actions, outFd, 2);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (std::string& arg : copy)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool Check(bool ok, const char* what) {
    if (!ok)
        std::fprintf(stderr, "bench_selfupdate: %s\n", what);
    return ok;
}

std::string SettingsFile(const fs::path& path, const std::string& version, const std::string& listUrl) {
    CUpdateSetting settings;
    settings.m_strOrvanceVer = version;
    settings.m_strOemSvrlstUrl = listUrl;
    settings.m_strUpdateExe = "Vudazezore.exe";
    settings.m_ClassInfo.SaveFile(path.wstring());
    return path.string();
}

// Reads the launchers' shared output until the resumed v2 reports itself; false when the pipe closes first.
bool WaitForResumed(int readFd) {
    std::string seen;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(readFd, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        seen.append(buffer, static_cast<size_t>(n));
        if (seen.find("launcher updated: resumed") != std::string::npos)
            return true;
    }
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    const long mib = argc > 1 ? std::atol(argv[1]) : 20;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    testsupport::TempDir dir;
    setenv("HOME", (dir / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir / "share").c_str(), 1);
    setenv("LAUNCHER_MACHINE_ROOT", (dir / "machine").c_str(), 1);

    testsupport::OperatorSite site;
    const std::string listUrl = site.server().Url("/m0/demo/oemserverlist.xml");

    // v2: the launcher without debug sections, padded to the size, with its settings attached.
    const fs::path base = dir / "base";
    const fs::path padding = dir / "padding.bin";
    if (!Check(Run({"objcopy", "--strip-debug", LAUNCHER_PATH, base.string()}) == 0, "objcopy --strip-debug failed"))
        return 1;
    const auto baseSize = static_cast<long long>(fs::file_size(base));
    const long long pad = std::max<long long>(0, mib * 1024 * 1024 - baseSize - 64 * 1024);
    fs::resize_file((testsupport::WriteFile(padding, ""), padding), static_cast<uintmax_t>(pad));
    const fs::path padded = dir / "padded";
    if (!Check(Run({"objcopy", "--add-section", ".launcherpad=" + padding.string(), base.string(), padded.string()}) == 0,
               "objcopy --add-section failed"))
        return 1;
    const std::string config = (dir / "config.xml").string();
    testsupport::WriteFile(config, testsupport::FullServerList().Text());
    const fs::path v1 = dir / "v1.exe";
    const fs::path v2 = dir / "v2.exe";
    if (!Check(Run({YPKTOOL_PATH, "attach", base.string(), v1.string(),
                    SettingsFile(dir / "s1.xml", "1", listUrl), config}) == 0 &&
                   Run({YPKTOOL_PATH, "attach", padded.string(), v2.string(),
                        SettingsFile(dir / "s2.xml", "2", listUrl), config}) == 0,
               "ypktool attach failed"))
        return 1;
    const std::string v2Bytes = testsupport::ReadFile(v2);
    const std::string launcherUrl = site.PublishLauncher(v2Bytes, {testsupport::MirrorFault::None});
    testsupport::ServerListBuilder list = testsupport::FullServerList();
    list.Launcher("2", testsupport::Md5Text(v2Bytes), launcherUrl, "");
    site.PublishServerList(list, true);
    std::printf("launcher v2: %.1f MiB, %d runs\n", static_cast<double>(v2Bytes.size()) / (1024 * 1024), runs);

    std::vector<double> curlMs, updateMs;
    for (int run = 0; run < runs; ++run) {
        const auto curlStart = Clock::now();
        if (!Check(Run({"curl", "-sf", "-o", (dir / "curl.bin").string(), launcherUrl}) == 0, "curl failed"))
            return 1;
        curlMs.push_back(Ms(curlStart, Clock::now()));

        const fs::path client = dir / ("client" + std::to_string(run));
        fs::create_directories(client);
        fs::copy_file(v1, client / "Vudazezore.exe");
        fs::permissions(client / "Vudazezore.exe", fs::perms::owner_all);
        int pipeFds[2];
        if (!Check(pipe(pipeFds) == 0, "pipe failed"))
            return 1;
        const auto start = Clock::now();
        Run({(client / "Vudazezore.exe").string()}, pipeFds[1]); // v1 ends after handing over
        close(pipeFds[1]);
        const bool resumed = WaitForResumed(pipeFds[0]);
        const auto end = Clock::now();
        // Let the resumed launcher finish (it writes to the pipe until it ends).
        char sink[4096];
        while (read(pipeFds[0], sink, sizeof sink) > 0) {
        }
        close(pipeFds[0]);
        if (!Check(resumed, "launcher v2 did not resume"))
            return 1;
        updateMs.push_back(Ms(start, end));
        std::printf("run %d: curl %.0f ms, v1 start to v2 resumed %.0f ms, beyond the download %.0f ms\n", run + 1,
                    curlMs.back(), updateMs.back(), updateMs.back() - curlMs.back());
    }
    std::printf("median: curl %.0f ms, self-update %.0f ms, beyond the download %.0f ms\n", Median(curlMs),
                Median(updateMs), Median(updateMs) - Median(curlMs));
    return 0;
}
