#include "support/OperatorSite.h"

#include "core/settings/UpdateInfo.h"
#include "core/text/Md5.h"
#include "support/RawHttpServer.h"
#include "support/TempDir.h"

#include <fmt/format.h>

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
        const std::string mirrorPath = fmt::format("/m{}{}", i, path);
        std::string url = m_server.Url(mirrorPath);
        switch (mirrors[i]) {
        case MirrorFault::None:
            m_server.AddFile(mirrorPath, bytes);
            break;
        case MirrorFault::Refuse:
            url = fmt::format("http://127.0.0.1:{}{}", RefusedPort(), mirrorPath);
            break;
        case MirrorFault::NotFound:
            m_server.AddStatus(mirrorPath, 404, "<html>404</html>");
            break;
        case MirrorFault::WrongBytes: {
            std::string wrong = bytes.empty() ? std::string("x") : bytes;
            wrong.back() = static_cast<char>(wrong.back() ^ 0x5A);
            m_server.AddFile(mirrorPath, std::move(wrong));
            break;
        }
        }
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
    return fmt::format("<?xml version=\"1.0\" encoding=\"gb2312\"?>\n<ClientVersion>\n  <ver>{}</ver>\n"
                       "  <md5>{}</md5>\n  <url>{}</url>\n  <OEMServerList>{}</OEMServerList>\n</ClientVersion>\n",
                       ver, md5, urls, serverLists);
}

std::string OperatorSite::PublishClientVersion(const std::string& text, const std::vector<MirrorFault>& mirrors) {
    return Publish("/subpackage/ClientVersion.xml", text, mirrors);
}

std::string OperatorSite::UpdateInfoText(const std::string& clientVersion, const std::string& versionListMd5) {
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
        if (request.path.rfind("/m", 0) == 0 && folderEnd != std::string::npos &&
            request.path.compare(folderEnd, path.size(), path) == 0 &&
            (request.path.size() == folderEnd + path.size() || request.path[folderEnd + path.size()] == '?'))
            ++count;
    }
    return count;
}

} // namespace testsupport
