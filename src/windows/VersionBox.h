#pragma once
// The version box of hot key I: the launcher's version line, with the agent and group ids of the server list
// and the settings' tid and sub-package id, and the build it came from.
#include "core/serverlist/LauncherConfig.h"
#include "platform/gui/window/Wnd.h"

#include <string>

// The box text; each empty id reads "0". `build` is the revision and the time of the build.
std::wstring VersionBoxText(const std::string& agentId, const std::string& groupId, const std::string& tid,
                            const std::string& subPackageId, const std::string& build);
// The build identification of this program: revision id, then the date, time and zone of that revision's commit.
std::string BuildIdentification();
// Shows the box (no owner, caption "版本信息") for the main dialog `parent`: its last parsed list gives the
// agent and group ids (none when `parent` is no main dialog or has no list yet). Returns when it is closed.
void ShowVersionBox(CWnd* parent);
