/*
 * Asks the web API which server a given one was merged into and reduces the reply to an int.
 * QueryMergedServer makes the blocking request and converts the body to UTF-8 for
 * ParseMergedServerReply. That function checks the reply step by step and answers 0 on a mismatch,
 * so callers cannot tell a failure from no merge.
 */
#include "update/MergedServer.h"

#include "core/text/JsonText.h"
#include "core/text/TextConv.h"
#include "net/Https.h"

#include <climits>
#include <cmath>

int ParseMergedServerReply(const std::string& utf8Body) {
    Json::Value root;
    if (!ParseJsonText(utf8Body, root, L"合服查询回复") || !root.isObject())
        return 0;
    const Json::Value& state = root["state"];
    if (!state.isString() || state.asString() != "1")
        return 0;
    const Json::Value& target = root["mergetoserverid"];
    switch (target.type()) {
    case Json::intValue: {
        const Json::Int64 value = target.asInt64();
        return value < INT_MIN || value > INT_MAX ? 0 : static_cast<int>(value);
    }
    case Json::uintValue: {
        const Json::UInt64 value = target.asUInt64();
        return value > static_cast<Json::UInt64>(INT_MAX) ? 0 : static_cast<int>(value);
    }
    case Json::realValue: {
        // The fraction is cut off before the range check, so 12.9 gives 12. The check has to
        // precede the cast, which is undefined for a value that int cannot hold.
        const double value = std::trunc(target.asDouble());
        return std::isfinite(value) && value >= INT_MIN && value <= INT_MAX ? static_cast<int>(value) : 0;
    }
    case Json::booleanValue:
        return target.asBool() ? 1 : 0;
    default:
        return 0;
    }
}

int QueryMergedServer(const std::string& apiBase, int serverNumber) {
    CHttps request(apiBase + "/gameserverapi.do?mod=gameserverapi&act=getmergetoserverid&GameServerID=" +
                   std::to_string(serverNumber));
    request.Headers() = {{"Content-Type", "application/json"}, {"accept", "*/*"}};
    request.SetTimeouts(10, 5);
    const CHttps::ResponsePtr response = request.Get();
    if (!response || response->code != 0)
        return 0;
    return ParseMergedServerReply(Gb18030ToUtf8(response->body));
}
