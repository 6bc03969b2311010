/*
 * Turns one server-list text into a self-contained parse result, and copies the options of a
 * complete list into a longer-lived config when the caller passes one.
 */
#include "core/serverlist/ServerListData.h"

#include "core/serverlist/ServerList.h"

#include <tinyxml.h>

std::unique_ptr<ParsedServerList> ParseWholeServerList(std::string text, LauncherConfig* keptConfig) {
    auto parsed = std::make_unique<ParsedServerList>();
    parsed->text = std::move(text);
    TiXmlDocument document;
    // The emptiness test comes first, so an empty text never reaches the XML parser and counts as
    // not well-formed.
    parsed->wellFormed = !parsed->text.empty() && ParseServerListText(document, parsed->text);
    if (!parsed->wellFormed)
        return parsed;
    ServerListData& data = *parsed->data;
    parsed->complete =
        ParseServerListXml(&document, data.m_LauncherConfig, data.m_GroupRoot, data.m_GroupList, data.m_ListTexts[0],
                           data.m_ListTexts[1], data.m_ServerLists[0], data.m_ServerLists[1], data.m_ListSummary);
    if (parsed->complete && keptConfig != nullptr)
        ParseLauncherConfig(*keptConfig, &document);
    return parsed;
}
