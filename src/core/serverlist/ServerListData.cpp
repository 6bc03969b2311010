#include "core/serverlist/ServerListData.h"

#include "core/serverlist/ServerList.h"

#include <tinyxml.h>

std::unique_ptr<ParsedServerList> ParseWholeServerList(std::string text, LauncherConfig* keptConfig) {
    auto parsed = std::make_unique<ParsedServerList>();
    parsed->text = std::move(text);
    TiXmlDocument document;
    parsed->wellFormed = !parsed->text.empty() && ParseServerListText(document, parsed->text);
    if (!parsed->wellFormed)
        return parsed;
    ServerListData& data = *parsed->data;
    parsed->complete = ParseServerListXml(&document, data.config, data.root, data.groups, data.listTexts[0],
                                          data.listTexts[1], data.servers[0], data.servers[1], data.summary);
    if (parsed->complete && keptConfig != nullptr)
        ParseLauncherConfig(*keptConfig, &document);
    return parsed;
}
