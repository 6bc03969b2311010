#pragma once
// A game check that asks nothing outside the test: the public-address services point at a port that refuses,
// the round trips are answered by a stub (5 ms), the web sites are this machine. Only the server lists come from
// where the test says.
#include "diagnostics/ErrCheckMgr.h"
#include "net/DynUserInfoMgr.h"
#include "support/RawHttpServer.h"

#include <string>

namespace testsupport {

class OfflineCheck {
public:
    OfflineCheck() {
        for (int i = 0; i < DynUserInfoMgr::kServiceCount; ++i)
            addressLookup.SetServiceUrl(i, RefusedUrl("/ip"));
    }
    // A URL on this machine where nobody answers.
    static std::string RefusedUrl(const std::string& path) {
        return "http://127.0.0.1:" + std::to_string(RefusedPort()) + path;
    }
    // The check of the program folder `appDir` for server "7", its lists from `listMirrors`.
    ErrCheckContext Context(const std::wstring& appDir, const std::string& listMirrors) {
        ErrCheckContext context;
        context.appDir = appDir;
        context.launcherName = L"Vudazezore.exe";
        context.shortCutName = "Launcher";
        context.oemSvrlstUrl = listMirrors;
        context.serverId = "7";
        context.webSites = {"127.0.0.1"};
        context.addressLookup = &addressLookup;
        context.echo = [](const std::string&) { return 5; };
        return context;
    }

    DynUserInfoMgr addressLookup;
};

} // namespace testsupport
