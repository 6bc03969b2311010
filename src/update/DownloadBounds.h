#pragma once
// The most bytes a download of each kind may write. A file of a version list is bounded by the size its list
// gives; the kinds here have no published size, so each gets a bound fit for what it can be, and a mirror that
// sends more (an endless body, a huge Content-Length) is cut off there (result 290) instead of filling the disk.
#include <cstdint>

enum class DownloadKind {
    ServerList,    // "LoginServerList.xml" and the lists of the command-line refresh
    AreaList,      // "BakServerList.dat"
    ClientVersion, // "ClientVersion.xml"
    UpdateInfo,    // "UpdateInfo.XML"
    VersionList,   // "full.txt", "agentresourcefilelist.txt", the Extra "filelist.txt"
    Launcher,      // a new launcher build
    EnginePackage, // the installer's web engine package
};

// The bound of a kind, in bytes:
// - a server list: the largest text the list parser accepts (GetServerListSizeLimit), with room for the
//   enciphered container it may travel in (its text encoding makes it a third longer, and markup may wrap it);
// - the area list, ClientVersion.xml and the update information: 4 MiB, far above any real one (a few KiB);
// - a version list: 64 MiB, a line for each of about a million files;
// - the launcher and the engine package: 512 MiB each; the settings publish no size for either.
int64_t DownloadBound(DownloadKind kind);

// Replaces the bound of a kind for the rest of the run; 0 restores the one above. Any thread.
void SetDownloadBound(DownloadKind kind, int64_t bytes);
