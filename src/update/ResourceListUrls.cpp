/*
 * Derives download addresses from configured mirror lists: each list is split, its entries are
 * rewritten one by one, and the results are joined with a ';' after each. The free functions
 * depend on their arguments alone. The CUpdateMgr methods at the end pass in the manager's fields,
 * so a result reflects what those fields hold at the time of the call.
 */
#include "update/ResourceListUrls.h"

#include "core/files/PathUtil.h"
#include "core/text/StringUtil.h"
#include "update/UpdateMgr.h"

#include <vector>

namespace {

std::vector<std::string> EntriesOf(const std::string& list) {
    std::vector<std::string> entries;
    StrSplit(entries, ';', false, list);
    return entries;
}

std::string Normalized(std::string url) {
    NormalizeUrl(url, "");
    return url;
}

// The part before the last '/', a final '/' not counted; short texts and texts without '/' are their own folder.
std::string FolderOf(const std::string& url) {
    return StrCutAtLast(url, '/');
}

} // namespace

std::string BuildVersionFileUrlsFrom(const std::string& updateInfoList) {
    std::string result;
    // "host/a/info.txt" becomes "host/a//full.txt" first; normalizing then reduces the doubled
    // slash.
    for (const std::string& entry : EntriesOf(updateInfoList))
        result += Normalized(FolderOf(entry) + "/" + "/" + "full.txt") + ";";
    return result;
}

std::string BuildClientFileBaseUrlsFrom(const std::string& updateInfoList) {
    std::string result;
    for (const std::string& entry : EntriesOf(updateInfoList)) {
        // Without this test an empty entry would still add its own ';' to the result.
        if (!entry.empty())
            result += FolderOf(Normalized(entry)) + ";";
    }
    return result;
}

std::string BuildAgentResourceListUrlsFrom(const std::string& miniclient, const std::string& configUserResourceId,
                                           const std::string& serverUserResourceId) {
    std::string id = configUserResourceId;
    // FillGameServerList applies the same test, so the update and the game agree on the id: server
    // "12" wins over configuration "7", server "0" does not.
    if (!serverUserResourceId.empty() && serverUserResourceId != "0" && serverUserResourceId != "-1")
        id = serverUserResourceId;
    std::string result;
    for (const std::string& entry : EntriesOf(miniclient)) {
        std::string server = Normalized(entry);
        // Keeps a single slash before "UserResource"; an entry of slashes alone ends up empty.
        while (!server.empty() && server.back() == '/')
            server.pop_back();
        result += Normalized(server + "/UserResource/" + id + "/") + "filelist.txt;";
    }
    return result;
}

std::string BuildExtraResourceListUrlsFrom(const std::string& diffBaseList, const std::string& areaId) {
    std::string result;
    for (const std::string& entry : EntriesOf(diffBaseList))
        result += Normalized(entry + "/" + areaId + "/" + "filelist.txt") + ";";
    return result;
}

std::string CUpdateMgr::BuildVersionFileUrls() {
    return BuildVersionFileUrlsFrom(m_UpdateInfoUrls.listText);
}

std::string CUpdateMgr::BuildClientFileBaseUrls() {
    return BuildClientFileBaseUrlsFrom(m_UpdateInfoUrls.listText);
}

std::string CUpdateMgr::BuildAgentResourceListUrls() {
    // The copy stands in while no server is selected, so the null pointer is not followed.
    const LoginSvrInfo& server = m_pSelectedServer != nullptr ? *m_pSelectedServer : m_ServerCopy;
    return BuildAgentResourceListUrlsFrom(m_Config.miniclient, m_Config.userresourceid, server.userresourceid);
}

std::string CUpdateMgr::BuildExtraResourceListUrls() {
    return BuildExtraResourceListUrlsFrom(m_DiffBaseUrls.listText, m_AreaId);
}
