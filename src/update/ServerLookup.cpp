/*
 * Picks the server record a start will use and derives two texts from a server's fields: its
 * update address and its resource folder. ResolveStartServer takes a record by index, asks the
 * callback whether it was merged, and goes through FindServerById only when the answer names
 * another server. The returned pointers point into the caller's vector, so they last only as long
 * as it is left unchanged.
 */
#include "update/ServerLookup.h"

#include "core/files/PathUtil.h"
#include "core/text/Logger.h"
#include "core/text/TextConv.h"

#include <cstdlib>

const LoginSvrInfo* FindServerById(const std::vector<LoginSvrInfo>& list, int id) {
    if (id <= 0)
        return nullptr;
    // Ids are compared as text, so 7 matches "7" but not "07".
    const std::string text = std::to_string(id);
    for (const LoginSvrInfo& server : list)
        if (server.id == text && !server.realareaid.empty())
            return &server;
    return nullptr;
}

const LoginSvrInfo* ResolveStartServer(const std::vector<LoginSvrInfo>* list, int index,
                                       const std::function<int(int)>& queryMerged) {
    const LoginSvrInfo* server = nullptr;
    if (list && index >= 0 && static_cast<size_t>(index) < list->size())
        server = &(*list)[static_cast<size_t>(index)];
    if (server) {
        const int asked = std::atoi(server->realareaid.c_str());
        const int answer = queryMerged ? queryMerged(asked) : 0;
        // An empty callback counts as answer 0, which keeps the indexed record. A negative answer
        // finds nothing and ends as a missing server.
        if (answer != 0 && answer != asked) {
            LogLine(L"服务器已合并到 " + std::to_wstring(answer));
            server = FindServerById(*list, answer);
        }
    }
    if (!server)
        LogLine(kServerMissingText);
    return server;
}

std::string GetUpdateInfoUrl(const std::string& configAddress, const std::string& listAddress,
                             const std::string& clientverno) {
    if (listAddress.empty())
        return configAddress;
    if (clientverno.empty() || clientverno == "0")
        return listAddress;
    const std::string from = "windows";
    const std::string to = "windows_beta/" + clientverno;
    std::string out;
    size_t start = 0;
    while (start <= listAddress.size()) {
        size_t end = listAddress.find(';', start);
        if (end == std::string::npos)
            end = listAddress.size();
        std::string mirror = listAddress.substr(start, end - start);
        // The path begins at the first '/' after the scheme's "//" (or at the first '/' when there is none).
        const size_t scheme = mirror.find("://");
        size_t path = mirror.find('/', scheme == std::string::npos ? 0 : scheme + 3);
        // Searching resumes behind the inserted text, because "windows_beta/7" itself contains
        // "windows" and would match again without end. With clientverno "7", the path "/windows/a"
        // becomes "/windows_beta/7/a".
        for (size_t at = path == std::string::npos ? std::string::npos : mirror.find(from, path);
             at != std::string::npos; at = mirror.find(from, at + to.size()))
            mirror.replace(at, from.size(), to);
        out += mirror;
        if (end == listAddress.size())
            break;
        out += ';';
        start = end + 1;
    }
    return out;
}

bool MakeServerResourceDir(const std::string& res, std::string& dir) {
    if (!IsSafePathSegment(res)) {
        LogLine(L"服务器资源目录名不安全，已拒绝: " + Gb18030ToWide(res));
        return false;
    }
    dir = "\\" + res + "\\";
    return true;
}
