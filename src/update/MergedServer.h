#pragma once
// The merged-server lookup: asks the operator's web API whether a game server was merged into another one.
#include <string>

// GET apiBase + "/gameserverapi.do?mod=gameserverapi&act=getmergetoserverid&GameServerID=<serverNumber>" with
// "Content-Type: application/json" and "accept: */*", connect time-out 10 s, whole request 5 s. The reply is
// GB18030 JSON: when "state" is the string "1", "mergetoserverid" (a number or a boolean, not a string) is the
// answer. 0 for no merge and for every failure: transport error, time-out, HTTP status 400 or more, a body that
// is not JSON, a missing or mistyped member, or a target outside the 32-bit range. Blocks the calling thread.
int QueryMergedServer(const std::string& apiBase, int serverNumber);

// Reads a reply body (UTF-8 JSON) as QueryMergedServer does.
int ParseMergedServerReply(const std::string& utf8Body);
