// Time to read one published server list of many servers (text to records, options and group tree) and the
// process's peak memory, against xmllint parsing the same file in the same run.
// Usage: bench_serverlist [servers, default 20000]. Goal: under 100 ms per list.
#include "core/serverlist/ServerList.h"
#include "core/text/TextConv.h"
#include "support/ServerListFixture.h"
#include "support/TempDir.h"

#include <tinyxml.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

double Milliseconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

long PeakRssKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// xmllint's own parse time of the file ("Parsing took N ms"), or -1 when xmllint is missing.
double XmllintParseMs(const std::string& path) {
    const std::string command = "xmllint --noout --timing '" + path + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return -1;
    double ms = -1;
    char line[256];
    while (std::fgets(line, sizeof line, pipe) != nullptr)
        std::sscanf(line, "Parsing took %lf ms", &ms);
    pclose(pipe);
    return ms;
}

double Best(const std::vector<double>& values) {
    return *std::min_element(values.begin(), values.end());
}

// Parses the list file five times in this (fresh) process and prints the times and the peak memory.
int Measure(const std::string& path) {
    const long rssBefore = PeakRssKiB();
    std::vector<double> parseMs, loadMs;
    size_t servers = 0;
    for (int round = 0; round < 5; ++round) {
        auto start = std::chrono::steady_clock::now();
        std::string text;
        {
            std::ifstream in(path, std::ios::binary);
            text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            TiXmlDocument document;
            LauncherConfig config;
            SvrGroupRoot root;
            SvrGroupList groups;
            std::string official, testOfficial, skipped;
            std::vector<LoginSvrInfo> list, testList;
            if (!ParseServerListText(document, text) ||
                !ParseServerListXml(&document, config, root, groups, official, testOfficial, list, testList, skipped)) {
                std::printf("the list did not parse\n");
                return 1;
            }
            servers = list.size();
            ClearServerGroupTree(groups, root);
        }
        parseMs.push_back(Milliseconds(start));

        start = std::chrono::steady_clock::now();
        OrvanceInfo info;
        LauncherConfig config;
        ServerIpTable ips;
        if (!LoadServerListFile(info, config, ips, Utf8ToWide(path))) {
            std::printf("the list file did not load\n");
            return 1;
        }
        loadMs.push_back(Milliseconds(start));
    }
    std::printf("%zu servers parsed\n", servers);
    std::printf("launcher read + ParseServerListText + ParseServerListXml: %.1f ms per list (best of 5, goal < 100)\n",
                Best(parseMs));
    std::printf("launcher LoadServerListFile (checks a list file):         %.1f ms per list\n", Best(loadMs));
    std::printf("peak memory of the parsing process: %.1f MiB (%.1f MiB before the first list)\n",
                PeakRssKiB() / 1024.0, rssBefore / 1024.0);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::string(argv[1]) == "--measure")
        return Measure(argv[2]);
    const int count = argc > 1 ? std::atoi(argv[1]) : 20000;
    testsupport::TempDir dir;
    const auto file = dir / "LoginServerList.xml";
    {
        const std::string text = testsupport::GeneratedServerList(count).Text();
        testsupport::WriteFile(file, text);
        std::printf("list: %d servers, %zu bytes\n", count, text.size());
    }
    std::fflush(stdout);
    // A fresh process, so that its peak memory is that of parsing alone.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string command = "'" + self + "' --measure '" + file.string() + "'";
    if (std::system(command.c_str()) != 0)
        return 1;

    std::vector<double> refMs;
    for (int round = 0; round < 5; ++round)
        refMs.push_back(XmllintParseMs(file.string()));
    if (Best(refMs) >= 0)
        std::printf("xmllint parse of the same file (best of 5):              %.1f ms\n", Best(refMs));
    else
        std::printf("xmllint not found: no reference time\n");
    return 0;
}
