/*
 * Publishes launcher and game content on a loopback server and builds a two-version demo client
 * for update tests. The more specific publishing methods settle a path and hand over to Publish,
 * which sets up every mirror with its fault and joins the URLs. DemoClient fills separate trees
 * for the client, the agent resources and the Extra files, derives the version lists from them,
 * writes both versions to disk and then publishes version 2. One list text serves the expected
 * folder, the server and the digest in UpdateInfo, so it must be final before any of them uses it.
 */
#include "support/OperatorSite.h"

#include "core/settings/UpdateInfo.h"
#include "core/text/Md5.h"
#include "support/RawHttpServer.h"
#include "support/TempDir.h"

#include "patch/DiffFileWriters.h"

#include <fmt/format.h>
#include <zlib.h>

#include <cctype>
#include <fstream>
#include <random>
#include <set>

namespace testsupport {

std::string Md5Text(const std::string& bytes) {
    unsigned char digest[kMd5DigestSize];
    Md5Buffer(bytes.data(), bytes.size(), digest);
    return Md5ToHex(digest);
}

OperatorSite::OperatorSite(const TestCa* tls) : m_server(tls) {}

std::string OperatorSite::Publish(const std::string& path, const std::string& bytes,
                                  const std::vector<MirrorFault>& mirrors) {
    std::string list;
    for (size_t i = 0; i < mirrors.size(); ++i) {
        // The mirror number leads the path, so mirror 1 of "/client/full.txt" is
        // "/m1/client/full.txt" and the request log shows which mirror was asked.
        const std::string mirrorPath = fmt::format("/m{}{}", i, path);
        std::string url = m_server.Url(mirrorPath);
        switch (mirrors[i]) {
        case MirrorFault::None:
            m_server.AddFile(mirrorPath, bytes);
            break;
        case MirrorFault::Refuse:
            // Nothing is registered on m_server here: the URL names another port, so attempts on
            // this mirror never appear in the request log. The scheme is plain http even when the
            // site itself speaks HTTPS.
            url = fmt::format("http://127.0.0.1:{}{}", RefusedPort(), mirrorPath);
            break;
        case MirrorFault::NotFound:
            m_server.AddStatus(mirrorPath, 404, "<html>404</html>");
            break;
        case MirrorFault::Endless:
            m_server.AddEndlessFile(mirrorPath);
            break;
        case MirrorFault::WrongBytes: {
            // XOR with a nonzero value is certain to change the last byte and keeps the length.
            // Empty content has no last byte, so it is served as one byte instead: 'x' (0x78)
            // becomes 0x22.
            std::string wrong = bytes.empty() ? std::string("x") : bytes;
            wrong.back() = static_cast<char>(wrong.back() ^ 0x5A);
            m_server.AddFile(mirrorPath, std::move(wrong));
            break;
        }
        }
        // URLs keep the order of the faults, which is the order of the list text. An empty fault
        // vector publishes nothing and returns an empty list.
        list += (i == 0 ? "" : ";") + url;
    }
    return list;
}

std::string OperatorSite::PublishServerList(const ServerListBuilder& list, bool container,
                                            const std::vector<MirrorFault>& mirrors, const std::string& group) {
    return Publish("/" + group + "/oemserverlist.xml", container ? list.Container() : list.Text(), mirrors);
}

std::string OperatorSite::PublishLauncher(const std::string& bytes, const std::vector<MirrorFault>& mirrors,
                                          const std::string& name) {
    return Publish("/launcher/" + name, bytes, mirrors);
}

std::string OperatorSite::ClientVersionText(const std::string& ver, const std::string& md5, const std::string& urls,
                                            const std::string& serverLists) {
    // The values go in unescaped and unconverted, so they must be free of XML special characters
    // and fit the declared encoding; plain ASCII does.
    return fmt::format("<?xml version=\"1.0\" encoding=\"gb2312\"?>\n<ClientVersion>\n  <ver>{}</ver>\n"
                       "  <md5>{}</md5>\n  <url>{}</url>\n  <OEMServerList>{}</OEMServerList>\n</ClientVersion>\n",
                       ver, md5, urls, serverLists);
}

std::string OperatorSite::PublishClientVersion(const std::string& text, const std::vector<MirrorFault>& mirrors) {
    return Publish("/subpackage/ClientVersion.xml", text, mirrors);
}

std::string OperatorSite::UpdateInfoText(const std::string& clientVersion, const std::string& versionListMd5) {
    // CUpdateInfo writes the XML itself, so the text has the form the launcher's own class
    // produces. It saves to a file, hence the detour through a temporary folder.
    CUpdateInfo info;
    info.m_strClientVer = clientVersion;
    info.m_VerFileMd5 = versionListMd5;
    TempDir dir;
    const std::wstring path = dir.wide() + L"/UpdateInfo.XML";
    info.SaveFile(path);
    return ReadFile(dir / "UpdateInfo.XML");
}

std::string OperatorSite::PublishUpdateInfo(const std::string& text, const std::string& folder,
                                            const std::vector<MirrorFault>& mirrors) {
    return Publish(folder + "/UpdateInfo.XML", text, mirrors);
}

int OperatorSite::RequestsFor(const std::string& path) const {
    int count = 0;
    for (const RequestRecord& request : m_server.Requests()) {
        const size_t folderEnd = request.path.find('/', 1);
        // For "/m0/launcher/x" the second slash is at 3, and the rest from there must be the path,
        // alone or followed by a query. "/launcher/xy" therefore does not count for "/launcher/x".
        // The size test comes first so that the index after it stays within the string.
        if (request.path.rfind("/m", 0) == 0 && folderEnd != std::string::npos &&
            request.path.compare(folderEnd, path.size(), path) == 0 &&
            (request.path.size() == folderEnd + path.size() || request.path[folderEnd + path.size()] == '?'))
            ++count;
    }
    return count;
}

std::string MirrorRoots(const std::string& urls, const std::string& path) {
    std::string roots;
    size_t start = 0;
    // An empty text or a trailing ';' yields an empty piece, which is dropped below. Stepping past
    // the last separator ends the loop, as start then exceeds the size.
    while (start <= urls.size()) {
        size_t end = urls.find(';', start);
        if (end == std::string::npos)
            end = urls.size();
        std::string url = urls.substr(start, end - start);
        if (url.size() >= path.size() && url.compare(url.size() - path.size(), path.size(), path) == 0)
            url.erase(url.size() - path.size());
        if (!url.empty())
            roots += (roots.empty() ? "" : ";") + url;
        start = end + 1;
    }
    return roots;
}

std::map<std::string, std::string> FolderContent(const std::filesystem::path& root) {
    std::map<std::string, std::string> content;
    std::error_code error;
    // The error_code forms stop the walk instead of throwing, so a root that does not exist gives
    // an empty map.
    for (auto it = std::filesystem::recursive_directory_iterator(root, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        // Folders get entries of their own, so comparing two maps also notices an empty folder
        // that is missing or left over.
        const std::string relative = std::filesystem::relative(it->path(), root).generic_string();
        if (it->is_directory())
            content[relative + "/"] = "";
        else
            content[relative] = ReadFile(it->path());
    }
    return content;
}

namespace {

namespace fs = std::filesystem;

// A part of a content tree: the files on disk of both versions and the entries of both lists.
struct Tree {
    std::map<std::string, std::string> v1Files;       // relative path -> bytes (version 1 on disk)
    std::map<std::string, std::string> expectedFiles; // relative path -> bytes (after the update)
    // Entries hold bytes as shipped, which can differ from the disk: "/bin/核心.pak.fz" is the
    // compressed form of the file "bin/核心.pak".
    std::map<std::string, std::string> v1Entries;     // list path ("/...") -> published bytes of version 1
    std::map<std::string, std::string> v2Entries;     // list path -> published bytes of version 2
};

std::string RandomBytes(uint32_t seed, uint32_t index, uint32_t version, size_t minSize, size_t maxSize) {
    // The same arguments give the same bytes in every run, since the standard fixes the output of
    // mt19937. The factor 31 keeps versions 1 and 2 of one index apart from those of its
    // neighbours; overflow just wraps.
    std::mt19937 random(seed * 1000003u + index * 31u + version);
    // Both bounds are included: 64 and 4096 give a remainder below 4033, so sizes from 64 to 4096.
    // maxSize must not be less than minSize.
    const size_t size = minSize + random() % (maxSize - minSize + 1);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random() & 0xFF);
    return bytes;
}

std::string Deflate(const std::string& bytes) {
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    std::string out(size, '\0');
    // compress2 takes the buffer's capacity in `size` and leaves the written length there, which
    // the resize below needs to cut off the unused tail.
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()),
              static_cast<uLong>(bytes.size()), 6);
    out.resize(size);
    return out;
}

std::string Zip(const fs::path& work, const std::map<std::string, std::string>& files) {
    // Every call uses this one name and removes the file after reading it, so two calls must not
    // run at once in the same work folder.
    const fs::path path = work / "archive.zip";
    DzWriter writer;
    writer.Create(path);
    for (const auto& [name, bytes] : files)
        writer.AddEntry(name, bytes, true, 0);
    writer.Close();
    std::string bytes = ReadFile(path);
    fs::remove(path);
    return bytes;
}

// The list text: folders of the listed paths first as "/dir/,0,0,1", then each entry.
std::string ListText(const std::map<std::string, std::string>& entries) {
    std::set<std::string> folders;
    // The search starts behind the leading '/', so "/a/b/c.dat" adds "/a/" and "/a/b/". The set
    // drops repeats and sorts a parent before its subfolders.
    for (const auto& [path, bytes] : entries)
        for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
            folders.insert(path.substr(0, slash + 1));
    std::string text;
    for (const std::string& folder : folders)
        text += folder + ",0,0,1\r\n";
    // Size and MD5 describe the published bytes, so a ".fz" or ".dz" line carries those of the
    // packed file.
    for (const auto& [path, bytes] : entries)
        text += fmt::format("{},{},{},1\r\n", path, bytes.size(), Md5Text(bytes));
    return text;
}

void WriteTree(const fs::path& root, const std::map<std::string, std::string>& files) {
    for (const auto& [path, bytes] : files) {
        // The keys must be relative: joining a path that begins with '/' would discard the root.
        // That is why file maps have no leading slash while list entries do.
        fs::create_directories((root / fs::path(path)).parent_path());
        WriteFile(root / fs::path(path), bytes);
    }
}

} // namespace

DemoClient::DemoClient(OperatorSite& site, const fs::path& work, const DemoClientShape& shape)
    : m_v1(work / "v1"), m_expected(work / "v2") {
    fs::create_directories(work);
    Tree client;
    for (int i = 0; i < shape.files; ++i) {
        const std::string path = FilePath(i);
        const std::string v1 = RandomBytes(shape.seed, static_cast<uint32_t>(i), 1, shape.minSize, shape.maxSize);
        client.v1Files[path] = v1;
        client.v1Entries["/" + path] = v1;
        // Multiples of 5 change, and this test comes first: file 115 is also a multiple of 23 but
        // changes and stays listed.
        if (i % 5 == 0) {
            const std::string v2 = RandomBytes(shape.seed, static_cast<uint32_t>(i), 2, shape.minSize, shape.maxSize);
            client.expectedFiles[path] = v2;
            client.v2Entries["/" + path] = v2;
        } else {
            client.expectedFiles[path] = v1;
            // File 23 keeps its version 1 bytes on disk and merely leaves the list, so an update
            // that deletes unlisted files would not match the expected folder.
            if (i % 23 != 0)
                client.v2Entries["/" + path] = v1;
        }
    }
    // The default 2000 files give 50 new ones; fewer than 40 files still give one. Indices from
    // 100000 keep their bytes apart from those of the numbered client files above.
    for (int j = 0; j < std::max(1, shape.files / 40); ++j) {
        const std::string path = fmt::format("新增资源/目录{}/新{}.bin", j % 3, j);
        const std::string bytes =
            RandomBytes(shape.seed, static_cast<uint32_t>(100000 + j), 2, shape.minSize, shape.maxSize);
        client.expectedFiles[path] = bytes;
        client.v2Entries["/" + path] = bytes;
    }
    // A file kept as one zlib stream.
    const std::string packV1 = RandomBytes(shape.seed, 900001, 1, 2000, 9000);
    const std::string packV2 = RandomBytes(shape.seed, 900001, 2, 2000, 9000);
    client.v1Files["bin/核心.pak"] = packV1;
    client.expectedFiles["bin/核心.pak"] = packV2;
    client.v1Entries["/bin/核心.pak.fz"] = Deflate(packV1);
    // The broken text goes into the entries before the list is made, so its size and MD5 match and
    // only unpacking fails. The expected folder then keeps the version 1 file.
    client.v2Entries["/bin/核心.pak.fz"] = shape.brokenFz ? std::string("no zlib stream") : Deflate(packV2);
    if (shape.brokenFz)
        client.expectedFiles["bin/核心.pak"] = packV1;
    // A folder shipped as one archive: cleared (its kept layout script excepted) and unpacked again.
    client.v1Files["Resource3D/Lua/GUILayout/ResView.lua"] = "-- view v1";
    client.v1Files["Resource3D/Lua/GUILayout/Old.lua"] = "-- old layout";
    // ResView.lua is in neither archive and must survive, while Old.lua is missing here because
    // clearing the folder removes it.
    client.expectedFiles["Resource3D/Lua/GUILayout/ResView.lua"] = "-- view v1";
    const std::map<std::string, std::string> layout = {{"New.lua", "-- new layout"}, {"Sub/深层.lua", "-- deep"}};
    for (const auto& [name, bytes] : layout)
        client.expectedFiles["Resource3D/Lua/GUILayout/" + name] = bytes;
    client.v1Entries["/Resource3D/Lua/GUILayout.dz"] = Zip(work, {{"Old.lua", "-- old layout"}});
    client.v2Entries["/Resource3D/Lua/GUILayout.dz"] = Zip(work, layout);
    // An archive whose name holds "Map" is copied as it is.
    client.v1Files["maps/WorldMap.dz"] = "world v1";
    client.expectedFiles["maps/WorldMap.dz"] = "world v2";
    client.v1Entries["/maps/WorldMap.dz"] = "world v1";
    client.v2Entries["/maps/WorldMap.dz"] = "world v2";

    Tree agent;
    for (int k = 0; k < 6; ++k) {
        const std::string path = fmt::format("界面/图标{}.png", k);
        const std::string bytes = RandomBytes(shape.seed, static_cast<uint32_t>(200000 + k), 1, 100, 900);
        agent.v1Files[path] = bytes;
        agent.v1Entries["/" + path] = bytes;
        agent.expectedFiles[path] = bytes;
        agent.v2Entries["/" + path] = bytes;
    }
    // Icon 0 changes, icon 6 is new, and icons 1 to 5 stay the same. The chained assignment keeps
    // the entry and the expected file equal.
    agent.expectedFiles["界面/图标0.png"] = agent.v2Entries["/界面/图标0.png"] = "icon 0 v2";
    agent.expectedFiles["界面/图标6.png"] = agent.v2Entries["/界面/图标6.png"] = "icon 6 new";

    Tree extra;
    for (int k = 0; k < 8; ++k) {
        const std::string path = fmt::format("地图/附加{}.dat", k);
        const std::string bytes = RandomBytes(shape.seed, static_cast<uint32_t>(300000 + k), 1, 100, 900);
        extra.v1Files[path] = bytes;
        extra.v1Entries["/" + path] = bytes;
        extra.expectedFiles[path] = bytes;
        extra.v2Entries["/" + path] = bytes;
    }
    for (int k : {1, 2}) {
        const std::string path = fmt::format("地图/附加{}.dat", k);
        extra.expectedFiles[path] = extra.v2Entries["/" + path] = fmt::format("extra {} v2", k);
    }
    extra.expectedFiles["新/附加.dat"] = extra.v2Entries["/新/附加.dat"] = "extra new";

    fullList = ListText(client.v2Entries);
    if (shape.lowerCaseDigestFile >= 0) {
        // The index must name a file still in the version 2 list: at() throws for a dropped one
        // such as 23.
        const std::string digest = Md5Text(client.v2Entries.at("/" + FilePath(shape.lowerCaseDigestFile)));
        std::string lower = digest;
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // This has to happen before the list is written, published and hashed below, so that
        // UpdateInfo carries the MD5 of the altered text.
        fullList.replace(fullList.find(digest), digest.size(), lower);
    }
    agentList = ListText(agent.v2Entries);
    extraList = ListText(extra.v2Entries);
    const std::string agentDir = "Resource3D/UserResource/" + userResourceId + "/";
    const std::string extraDir = "Resource3D/Extra/" + areaId + "/";

    fs::create_directories(m_v1);
    fs::create_directories(m_expected);
    WriteTree(m_v1, client.v1Files);
    WriteFile(m_v1 / "vkr_ver.dat", ListText(client.v1Entries));
    WriteTree(m_v1 / fs::path(agentDir), agent.v1Files);
    // The installed agent list has another name than the published one, which is "filelist.txt";
    // the Extra list has the same name in both places.
    WriteFile(m_v1 / fs::path(agentDir) / "agentresourcefilelist.txt", ListText(agent.v1Entries));
    WriteTree(m_v1 / fs::path(extraDir), extra.v1Files);
    WriteFile(m_v1 / fs::path(extraDir) / "filelist.txt", ListText(extra.v1Entries));

    WriteTree(m_expected, client.expectedFiles);
    WriteFile(m_expected / "vkr_ver.dat", fullList);
    WriteTree(m_expected / fs::path(agentDir), agent.expectedFiles);
    WriteFile(m_expected / fs::path(agentDir) / "agentresourcefilelist.txt", agentList);
    WriteTree(m_expected / fs::path(extraDir), extra.expectedFiles);
    WriteFile(m_expected / fs::path(extraDir) / "filelist.txt", extraList);

    for (const auto& [path, bytes] : client.v2Entries) {
        // Only the served copy is altered. The list and the expected folder keep the proper bytes,
        // so the download's MD5 cannot match on a mirror that serves it.
        std::string served = bytes;
        // A stale copy has the listed size and other bytes, as a mirror that is not synchronised yet serves it.
        if (shape.staleFile >= 0 && path == "/" + FilePath(shape.staleFile)) {
            if (served.empty())
                served = "stale";
            else
                served.back() = static_cast<char>(served.back() ^ 0x20);
        }
        site.Publish("/client" + path, served, shape.mirrors);
    }
    site.Publish("/client/full.txt", fullList, shape.mirrors);
    updateInfoUrls =
        site.PublishUpdateInfo(OperatorSite::UpdateInfoText("2", Md5Text(fullList)), "/client", shape.mirrors);
    const std::string agentFolder = "/UserResource/" + userResourceId;
    for (const auto& [path, bytes] : agent.v2Entries)
        site.Publish("/mini" + agentFolder + path, bytes, shape.mirrors);
    // Cutting "/UserResource/7/filelist.txt" leaves roots ending in "/mini", to which the resource
    // id and file path are added again for a download.
    miniclient = MirrorRoots(site.Publish("/mini" + agentFolder + "/filelist.txt", agentList, shape.mirrors),
                             agentFolder + "/filelist.txt");
    for (const auto& [path, bytes] : extra.v2Entries)
        site.Publish("/extra/" + areaId + path, bytes, shape.mirrors);
    // Here "/1001/filelist.txt" is cut, which leaves roots ending in "/extra".
    updateserver = MirrorRoots(site.Publish("/extra/" + areaId + "/filelist.txt", extraList, shape.mirrors),
                               "/" + areaId + "/filelist.txt");
}

std::string DemoClient::FilePath(int index) {
    // File 23 is "资源/区域3/分组2/文件23.dat". The full index in the name keeps paths unique although
    // folders repeat after 70 files.
    return fmt::format("资源/区域{}/分组{}/文件{}.dat", index % 10, (index / 10) % 7, index);
}

void DemoClient::InstallVersion1(const fs::path& client) const {
    fs::create_directories(client);
    // Files of the same name are overwritten, but others already in the folder stay, so an exact
    // version 1 needs an empty target.
    fs::copy(m_v1, client, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

} // namespace testsupport
