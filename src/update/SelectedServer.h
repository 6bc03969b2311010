#pragma once
// "ServerList.xml" of the client's "Resource3D/Setting" folder, written before every game start: the chosen
// server with its addresses and jump servers, and the site settings of the server list it came from. The game
// client, the register-window mode and the game check read their web addresses from it.
#include "core/serverlist/LauncherConfig.h"
#include "core/serverlist/LoginSvrInfo.h"
#include "core/settings/GameServerList.h"

#include <string>

// What the save takes from the launcher besides the server and the list's options. Texts are GB18030 unless
// said otherwise.
struct SelectedServerContext {
    std::wstring programDir;      // the launcher's folder, without a trailing separator
    bool haveSettings = false;    // launcher settings are loaded (tid and subPackageId hold their values)
    std::string tid;              // launcher setting m_TID
    std::string subPackageId;     // launcher setting m_SubPackageId
    std::string promoterText;     // UTF-8; appended to registration addresses that carry "&tid="
    // "host:port" the player entered in this run, or empty. Spaces are ignored; it replaces the server's own
    // addresses only when its port is 1 to 65535 (otherwise logged and left out).
    std::string serverAddrOverride;
    bool listMarked = false;      // the loaded server list carried its marker: the file is saved enciphered
};

// Fills a fresh settings object from the server, the list's options, the server-list address and the group
// resource folder (the list's `localdir` once the Extra update has started, else empty).
void FillGameServerList(GameServerList& out, const LauncherConfig& config, const LoginSvrInfo& server,
                        const std::string& oemSvrlstUrl, const std::string& groupResDir,
                        const SelectedServerContext& context);

// The file's path: programDir + "/Resource3D/Setting/ServerList.xml".
std::wstring SelectedServerFilePath(const std::wstring& programDir);

// Writes the file: the settings XML converted to UTF-8 (its declaration names "UTF-8"), enciphered as a whole
// when the list was marked. True when every write succeeded. A failed step is logged and leaves the file as the
// step before left it; the game start goes on either way.
bool SaveSelectedServer(const LauncherConfig& config, const LoginSvrInfo& server, const std::string& oemSvrlstUrl,
                        const std::string& groupResDir, const SelectedServerContext& context);
