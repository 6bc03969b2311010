#pragma once
// What an operator publishes for the launcher, laid out on a loopback HTTP(S) server: server lists (plain or in
// their container) whose launcher section names a launcher build with its MD5, "ClientVersion.xml" for a
// sub-package client, "UpdateInfo.XML", version lists and any other file. Every file can be published on
// several mirrors, each with a fault of its own; the mirror list comes back as the ';'-separated text the
// settings and lists carry.
#include "support/HttpTestServer.h"
#include "support/ServerListFixture.h"

#include <string>
#include <vector>

namespace testsupport {

class TestCa;

enum class MirrorFault {
    None,       // serves the file
    Refuse,     // nothing listens: the connection is refused
    NotFound,   // answers 404
    WrongBytes, // serves bytes of the same length with the last one changed (a stale or damaged copy)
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

} // namespace testsupport
