#pragma once
// Finding the server record a start is for: by its place in the shown list, by id, and through the merged-server
// answer; and the update-information address of the chosen server.
#include "core/serverlist/LoginSvrInfo.h"

#include <functional>
#include <string>
#include <vector>

// Shown (and logged) when the chosen server or its merge target is not in the list.
inline constexpr const wchar_t* kServerMissingText = L"选择的服不存在，请重新选择！";

// The first record whose `id` is the decimal text of `id` and whose `realareaid` is not empty; null for an id of
// 0 or less or when none matches.
const LoginSvrInfo* FindServerById(const std::vector<LoginSvrInfo>& list, int id);

// The record to start for the server at `index` of `list` (null list, or an index outside it: none). The
// record's `realareaid` (read like atoi) goes to `queryMerged`; an answer other than 0 and other than the asked
// number names the server it was merged into, which is then looked up by id in the same list. Null, after
// logging kServerMissingText, when either record is missing; the caller shows the text.
const LoginSvrInfo* ResolveStartServer(const std::vector<LoginSvrInfo>* list, int index,
                                       const std::function<int(int)>& queryMerged);

// The update-information address text (';'-separated mirrors) for a server. `listAddress` is the address the
// shown list carries (empty when there is no main dialog); when empty, `configAddress` is the answer. A server
// with a `clientverno` other than "" and "0" runs a test client: each "windows" in the path part of every
// mirror (never in its scheme or host) becomes "windows_beta/<clientverno>".
std::string GetUpdateInfoUrl(const std::string& configAddress, const std::string& listAddress,
                             const std::string& clientverno);

// The resource folder text "\<res>\" of a server. False, with a logged error and `dir` untouched, when `res`
// is not one plain folder name.
bool MakeServerResourceDir(const std::string& res, std::string& dir);
