// Feeds arbitrary bytes to the server-list readers: as list text (parsed with the recent-servers group on) and
// as a list file. A list that parses must give servers that all have an address and a group tree whose links
// are consistent, within the nesting bound, and that clears to nothing.
#include "core/files/ProgramFolder.h"
#include "core/serverlist/ServerList.h"

#include <tinyxml.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A program folder with recent-servers files for the group ids the seed lists use.
std::filesystem::path WorkFolder() {
    static const std::filesystem::path folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "server-list-fuzz-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            std::abort();
        const std::filesystem::path made(pattern);
        std::filesystem::create_directories(made / "data" / "recent");
        const std::string recent = "<root><item id=\"1001\" name=\"longteng1\"/><item id=\"1002\" name=\"x\"/>"
                                   "<other id=\"9001\"/><item id=\"1\" name=\"server1\"/></root>";
        for (const char* groupid : {"", "1", "7"})
            WriteBytes(made / "data" / "recent" / (std::string("recentsvr") + groupid + ".xml"), recent);
        SetProgramFolder(made.wstring());
        return made;
    }();
    return folder;
}

int CheckedDepth(const SvrGroupNode* node, const SvrGroupLinks* parent, int depth, size_t& count) {
    int deepest = depth;
    for (const SvrGroupNode* previous = nullptr; node != nullptr; previous = node, node = node->nextSibling) {
        if (node->parent != parent || node->prevSibling != previous)
            std::abort();
        ++count;
        deepest = std::max(deepest, CheckedDepth(node->firstChild, node, depth + 1, count));
    }
    return deepest;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::filesystem::path input = WorkFolder() / "LoginServerList.xml";
    WriteBytes(input, text);

    OrvanceInfo info;
    LauncherConfig loadedConfig;
    ServerIpTable ips;
    LoadServerListFile(info, loadedConfig, ips, input.wstring());

    TiXmlDocument document;
    if (!ParseServerListText(document, text))
        return 0;
    LauncherConfig config;
    SvrGroupRoot root;
    SvrGroupList groups;
    std::string official, testOfficial, skipped;
    std::vector<LoginSvrInfo> servers, testServers;
    if (ParseServerListXml(&document, config, root, groups, official, testOfficial, servers, testServers, skipped)) {
        for (const auto* list : {&servers, &testServers})
            for (const LoginSvrInfo& server : *list)
                if (server.addrs.empty())
                    std::abort();
        size_t count = 0;
        if (CheckedDepth(root.firstChild, &root, 0, count) > kMaxGroupDepth || count != groups.size())
            std::abort();
    }
    ClearServerGroupTree(groups, root);
    if (root.firstChild != nullptr || !groups.empty())
        std::abort();
    return 0;
}
