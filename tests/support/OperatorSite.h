#pragma once
// What an operator publishes for the launcher, laid out on a loopback HTTP(S) server: server lists (plain or in
// their container) whose launcher section names a launcher build with its MD5, "ClientVersion.xml" for a
// sub-package client, "UpdateInfo.XML", version lists and any other file. Every file can be published on
// several mirrors, each with a fault of its own; the mirror list comes back as the ';'-separated text the
// settings and lists carry.
#include "support/HttpTestServer.h"
#include "support/ServerListFixture.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

class TestCa;

enum class MirrorFault {
    None,       // serves the file
    Refuse,     // nothing listens: the connection is refused
    NotFound,   // answers 404
    WrongBytes, // serves bytes of the same length with the last one changed (a stale or damaged copy)
    Endless,    // sends without end
};

// MD5 text of bytes, 32 upper-case hex digits.
std::string Md5Text(const std::string& bytes);

class OperatorSite {
public:
    explicit OperatorSite(const TestCa* tls = nullptr);

    // Publishes the bytes as `path` (beginning with '/') on one mirror per fault, in order; each mirror is a
    // folder of its own ("/m0", "/m1" ...). Returns the mirror list text. A path is published once per site:
    // publishing it again does not replace what the server answers.
    std::string Publish(const std::string& path, const std::string& bytes,
                        const std::vector<MirrorFault>& mirrors = {MirrorFault::None});
    // A server list under "/<group>/oemserverlist.xml" (the list group the launcher files its backup under),
    // plain or in its container.
    std::string PublishServerList(const ServerListBuilder& list, bool container,
                                  const std::vector<MirrorFault>& mirrors = {MirrorFault::None},
                                  const std::string& group = "demo");
    // A launcher build under "/launcher/<name>".
    std::string PublishLauncher(const std::string& bytes, const std::vector<MirrorFault>& mirrors,
                                const std::string& name = "Vudazezore.exe");
    // "ClientVersion.xml" naming the launcher version, its MD5, launcher mirrors and server-list mirrors.
    static std::string ClientVersionText(const std::string& ver, const std::string& md5, const std::string& urls,
                                         const std::string& serverLists);
    std::string PublishClientVersion(const std::string& text,
                                     const std::vector<MirrorFault>& mirrors = {MirrorFault::None});
    // "UpdateInfo.XML" with the client version and the MD5 of its version list "full.txt".
    static std::string UpdateInfoText(const std::string& clientVersion, const std::string& versionListMd5);
    std::string PublishUpdateInfo(const std::string& text, const std::string& folder = "/client",
                                  const std::vector<MirrorFault>& mirrors = {MirrorFault::None});

    HttpTestServer& server() { return m_server; }
    // Requests that reached the server for a path of any mirror ("/m0/launcher/x" counts for "/launcher/x").
    int RequestsFor(const std::string& path) const;

private:
    HttpTestServer m_server;
};

// The mirror roots of a published file's mirror list: each URL with `path` cut from its end.
std::string MirrorRoots(const std::string& urls, const std::string& path);

// The shape of a demo client: how many plain files its version 1 has, how big they are, the seed of their
// bytes, and the mirrors every published file of version 2 is served from.
struct DemoClientShape {
    int files = 2000;
    size_t minSize = 64;
    size_t maxSize = 4096;
    uint32_t seed = 7;
    std::vector<MirrorFault> mirrors = {MirrorFault::Refuse, MirrorFault::None};
    // Index of a changed file served with bytes that differ from its listed MD5 on every mirror; -1: none.
    int staleFile = -1;
    // Index of a changed file whose MD5 the version list writes in lower case (its bytes match it); -1: none.
    int lowerCaseDigestFile = -1;
    // The ".fz" file is served as listed but is no zlib stream, so it can never be unpacked.
    bool brokenFz = false;
};

// A game client in two versions, published for the content update. Version 1 is a folder with nested folders
// of Chinese names, its installed lists ("vkr_ver.dat", the agent-resource list of resource id 7 and the Extra
// list of area 1001). Version 2 changes every fifth file, drops every 23rd from its list (the file stays on
// disk, as an update leaves it), adds new files and folders, replaces a ".fz" file, a ".dz" folder (whose
// kept layout script survives) and a "Map" archive that is copied as it is, and changes agent and Extra files.
// `Expected()` is the folder an update from version 1 must leave; its lists equal the published ones.
class DemoClient {
public:
    DemoClient(OperatorSite& site, const std::filesystem::path& work, const DemoClientShape& shape = {});

    // Copies version 1 (files and installed lists) into `client`, which may exist.
    void InstallVersion1(const std::filesystem::path& client) const;
    const std::filesystem::path& Version1() const { return m_v1; }
    const std::filesystem::path& Expected() const { return m_expected; }

    std::string updateInfoUrls; // mirrors of "UpdateInfo.XML"
    std::string miniclient;     // agent-resource servers
    std::string updateserver;   // Extra servers
    std::string areaId = "1001";
    std::string userResourceId = "7";
    std::string fullList;  // published "full.txt"
    std::string agentList; // published agent-resource list
    std::string extraList; // published Extra list
    // The relative path of file `index` of the client ("资源/区域.../文件<index>.dat").
    static std::string FilePath(int index);

private:
    std::filesystem::path m_v1;
    std::filesystem::path m_expected;
};

// Files and folders below `root` (relative UTF-8 paths; folders end in '/') with the bytes of each file.
std::map<std::string, std::string> FolderContent(const std::filesystem::path& root);

} // namespace testsupport
