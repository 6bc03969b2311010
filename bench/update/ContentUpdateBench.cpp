// The content update of the engine beside reference tools on the same data, in one run:
//  (a) a client of changed files fetched over loopback: the engine's whole update (download, MD5 check,
//      install, installed list) vs curl fetching the same files one after another in one process, and vs
//      aria2c with 16 parallel downloads;
//  (b) the local verification of an area's Extra folder (scan and hashing workers) vs `xargs -P4 md5sum`;
//  (c) an installed list of 100,000 entries of which 1,000 change: the time spent writing the installed list
//      as a share of the whole update.
//
// Usage: bench_update [a files, default 2000] [b files, default 20000] [b file KiB, default 52]
//                     [parts to run, default abc] [a rounds, default 5]
#include "core/files/ProgramFolder.h"
#include "core/settings/UpdateSetting.h"
#include "core/text/Logger.h"
#include "core/text/Md5.h"
#include "core/text/TextConv.h"
#include "platform/msg/MessageQueue.h"
#include "support/ContentOnlyEngine.h"
#include "support/OperatorSite.h"
#include "support/SandboxEnv.h"
#include "support/ScriptedMessageBoxes.h"
#include "support/TempDir.h"
#include "update/HeadlessHost.h"
#include "update/UpdateMessages.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testsupport::WriteFile;

double Seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string RandomBytes(std::mt19937& random, size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; i += 4) {
        const uint32_t value = random();
        for (size_t k = 0; k < 4 && i + k < size; ++k)
            bytes[i + k] = static_cast<char>(value >> (8 * k));
    }
    return bytes;
}

int Shell(const std::string& command) {
    return std::system(command.c_str());
}

// One engine update of the client folder from `updateInfo`; seconds until the game would start.
double RunEngineUpdate(const fs::path& client, const std::string& updateInfo, double* listSeconds = nullptr,
                       size_t* listWrites = nullptr) {
    SetProgramFolder(client.wstring());
    testsupport::ContentOnlyEngine engine;
    HeadlessHost host(engine);
    engine.updateInfoUrls = updateInfo;
    engine.ServerCopy().id = "1001";
    engine.ServerCopy().userresourceid = "0";
    engine.SelectServer(&engine.ServerCopy());
    engine.SetPassMode(UpdatePass::Ordinary);
    engine.PrepareDownloadTemp();
    engine.Downloads().Start();
    const auto start = Clock::now();
    engine.StartPreLaunchUpdate(&engine.ServerCopy());
    PumpMessagesUntil([&] { return engine.gamesStarted.load() > 0; }, std::chrono::minutes(10));
    const double seconds = Seconds(start);
    if (listSeconds != nullptr)
        *listSeconds = engine.Files().InstalledList().WriteSeconds();
    if (listWrites != nullptr)
        *listWrites = engine.Files().InstalledList().Writes();
    return seconds;
}

// What the test site itself serves: one large file fetched by curl into /dev/null, in MiB/s. The site is a
// small server of the tests, slower than a plain file server: a client near this figure is held back by it.
double SiteCeiling(testsupport::OperatorSite& site, const fs::path& work) {
    std::mt19937 random(4);
    const std::string url = site.Publish("/ceiling/large.bin", RandomBytes(random, size_t{128} << 20));
    const fs::path speed = work / "ceiling.txt";
    Shell(fmt::format("curl -s -o /dev/null -w '%{{speed_download}}' '{}' > '{}'", url, speed.string()));
    return std::atof(testsupport::ReadFile(speed).c_str()) / (1024.0 * 1024.0);
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// The engine, curl and aria2c fetch the same files in each round, each into a folder of its own; the order of the
// engine and curl alternates from round to round, so neither always runs on the page cache the other left.
void BenchFetch(testsupport::OperatorSite& site, const fs::path& work, int files, int rounds) {
    std::mt19937 random(1);
    std::string list;
    std::vector<std::pair<std::string, std::string>> urls; // url, path
    for (int i = 0; i < files; ++i) {
        const std::string path = fmt::format("/data/d{}/f{}.bin", i % 20, i);
        const std::string bytes = RandomBytes(random, 64 * 1024);
        urls.emplace_back(site.Publish("/a" + path, bytes), path);
        list += fmt::format("{},{},{},1\r\n", path, bytes.size(), testsupport::Md5Text(bytes));
    }
    site.Publish("/a/full.txt", list);
    const std::string updateInfo =
        site.PublishUpdateInfo(testsupport::OperatorSite::UpdateInfoText("2", testsupport::Md5Text(list)), "/a");

    const double ceiling = SiteCeiling(site, work);
    const double mebibytes = files * 64.0 / 1024.0;
    std::vector<double> engineTimes, curlTimes, ariaTimes, ratios;
    for (int round = 0; round < rounds; ++round) {
        const fs::path curlConfig = work / fmt::format("curl{}.cfg", round);
        const fs::path ariaInput = work / fmt::format("aria{}.txt", round);
        std::string curlText, ariaText;
        for (const auto& [url, path] : urls) {
            curlText += fmt::format("url = \"{}\"\noutput = \"{}/curl{}{}\"\n", url, work.string(), round, path);
            ariaText += fmt::format("{}\n  out=aria{}{}\n", url, round, path);
        }
        WriteFile(curlConfig, curlText);
        WriteFile(ariaInput, ariaText);
        const fs::path client = work / fmt::format("client-a{}", round);
        fs::create_directories(client);

        double engine = 0, curl = 0;
        const auto runEngine = [&] { engine = RunEngineUpdate(client, updateInfo); };
        const auto runCurl = [&] {
            const auto start = Clock::now();
            Shell(fmt::format("curl -s --create-dirs -K '{}'", curlConfig.string()));
            curl = Seconds(start);
        };
        if (round % 2 == 0) {
            runEngine();
            runCurl();
        } else {
            runCurl();
            runEngine();
        }
        const auto start = Clock::now();
        Shell(fmt::format("aria2c -q -j16 -d '{}' -i '{}'", work.string(), ariaInput.string()));
        const double aria = Seconds(start);
        std::printf("(a) round %d: engine %.2f s (%.0f MiB/s), curl sequential %.2f s (%.0f MiB/s, engine/curl %.2f), "
                    "aria2c -j16 %.2f s (%.0f MiB/s)\n",
                    round + 1, engine, mebibytes / engine, curl, mebibytes / curl, engine / curl, aria,
                    mebibytes / aria);
        engineTimes.push_back(engine);
        curlTimes.push_back(curl);
        ariaTimes.push_back(aria);
        ratios.push_back(engine / curl);
    }
    std::printf("(a) %d changed files of 64 KiB, median of %d rounds: engine %.2f s, curl sequential %.2f s "
                "(engine/curl %.2f, goal <= 1.2), aria2c -j16 %.2f s\n",
                files, rounds, Median(engineTimes), Median(curlTimes), Median(ratios), Median(ariaTimes));
    std::printf("(a) the test site's own ceiling: curl fetches one 128 MiB file from it at %.0f MiB/s; a client "
                "near that figure is held back by the site, not by itself\n",
                ceiling);
}

void BenchVerify(const fs::path& work, int files, int kib) {
    const fs::path client = work / "client-b";
    const fs::path extra = client / "Resource3D" / "Extra" / "1001";
    std::mt19937 random(2);
    for (int i = 0; i < files; ++i) {
        const fs::path file = extra / fmt::format("d{}", i % 100) / fmt::format("f{}.dat", i);
        fs::create_directories(file.parent_path());
        WriteFile(file, RandomBytes(random, static_cast<size_t>(kib) * 1024));
    }
    SetProgramFolder(client.wstring());
    double engine = 0;
    for (int run = 0; run < 2; ++run) { // the second run sees the same warm page cache as md5sum
        testsupport::ContentOnlyEngine bench;
        HeadlessHost host(bench);
        bench.Config().updateserver = "http://127.0.0.1:1/extra";
        bench.ServerCopy().id = "1001";
        bench.SelectServer(&bench.ServerCopy());
        const auto start = Clock::now();
        bench.StartOemUpdate(bench.ServerCopy());
        PumpMessagesUntil([&] { return host.Count(kMsgExtraUpdate) > 0; }, std::chrono::minutes(10));
        engine = Seconds(start);
        bench.Downloads().StopThread();
    }
    const auto start = Clock::now();
    Shell(fmt::format("find '{}' -type f -print0 | xargs -0 -P4 md5sum > /dev/null", extra.string()));
    const double md5sum = Seconds(start);
    std::printf("(b) verification of %d files (%d MiB): engine %.2f s, xargs -P4 md5sum %.2f s (speed ratio %.2f, "
                "goal >= 0.9)\n",
                files, files * kib / 1024, engine, md5sum, md5sum / engine);
}

void BenchBigList(testsupport::OperatorSite& site, const fs::path& work) {
    const fs::path client = work / "client-c";
    fs::create_directories(client);
    std::mt19937 random(3);
    std::string installed;
    std::string published;
    for (int i = 0; i < 100000; ++i) {
        const std::string path = fmt::format("/res/d{}/f{}.dat", i % 500, i);
        const std::string oldMd5 = testsupport::Md5Text(std::to_string(i));
        installed += fmt::format("{},10,{},1\r\n", path, oldMd5);
        if (i % 100 == 0) {
            const std::string bytes = RandomBytes(random, 1024);
            site.Publish("/c" + path, bytes);
            published += fmt::format("{},{},{},1\r\n", path, bytes.size(), testsupport::Md5Text(bytes));
        } else {
            published += fmt::format("{},10,{},1\r\n", path, oldMd5);
        }
    }
    WriteFile(client / "vkr_ver.dat", installed);
    site.Publish("/c/full.txt", published);
    const std::string updateInfo =
        site.PublishUpdateInfo(testsupport::OperatorSite::UpdateInfoText("2", testsupport::Md5Text(published)), "/c");
    double listSeconds = 0;
    size_t listWrites = 0;
    const double total = RunEngineUpdate(client, updateInfo, &listSeconds, &listWrites);
    std::printf("(c) 100,000-entry list, 1,000 changed files: update %.2f s, installed-list writing %.3f s in %zu "
                "writes (%.1f %%, goal < 5 %%)\n",
                total, listSeconds, listWrites, 100.0 * listSeconds / total);
}

} // namespace

int main(int argc, char** argv) {
    const int fetchFiles = argc > 1 ? std::atoi(argv[1]) : 2000;
    const int verifyFiles = argc > 2 ? std::atoi(argv[2]) : 20000;
    const int verifyKib = argc > 3 ? std::atoi(argv[3]) : 52;
    const std::string parts = argc > 4 ? argv[4] : "abc";
    const int fetchRounds = argc > 5 ? std::max(1, std::atoi(argv[5])) : 5;
    testsupport::TempDir dir;
    testsupport::SandboxEnv sandbox(dir.path());
    CUpdateSetting settings;
    settings.m_strGameExe = "VKR.exe";
    settings.m_strGroupID = "demo";
    SetUpdateSetting(&settings);
    SetLogFilePath((dir / "bench.log").wstring());
    testsupport::ScriptedMessageBoxes boxes; // the missing Extra server's box is answered OK
    testsupport::OperatorSite site;
    if (parts.find('a') != std::string::npos)
        BenchFetch(site, dir.path(), fetchFiles, fetchRounds);
    if (parts.find('b') != std::string::npos)
        BenchVerify(dir.path(), verifyFiles, verifyKib);
    if (parts.find('c') != std::string::npos)
        BenchBigList(site, dir.path());
    SetUpdateSetting(nullptr);
    return 0;
}
