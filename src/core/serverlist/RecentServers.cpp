/*
 * Keeps a small XML history of played servers per group id. Saving resolves the path, makes the
 * folder, loads the file, takes out items matching the server, puts a new item in front and writes
 * the whole document back. A group id that fails the name check stops the work before the folder
 * or any file is touched.
 */
#include "core/serverlist/RecentServers.h"

#include "core/files/FileUtil.h"
#include "core/text/Logger.h"
#include "core/files/PathUtil.h"
#include "core/files/ProgramFolder.h"
#include "core/text/TextConv.h"
#include "core/files/XmlFile.h"

#include <tinyxml.h>

namespace {

std::wstring RecentFolder() {
    return GetProgramFolder() + L"/data/recent";
}

TiXmlElement* NewItem(const std::string& id, const std::string& clientname, const std::string& flag,
                      const std::string& res, const std::string& clientverno) {
    auto* item = new TiXmlElement("item");
    item->SetAttribute("id", id);
    item->SetAttribute("name", clientname);
    item->SetAttribute("flag", flag);
    item->SetAttribute("res", res);
    item->SetAttribute("clientverno", clientverno);
    return item;
}

} // namespace

bool RecentServerFilePath(const std::string& groupid, std::wstring& path) {
    const std::string fileName = "recentsvr" + groupid + ".xml";
    // The whole file name is checked with the group id already in it, and `path` is assigned after
    // the check, so on false the caller's text is unchanged.
    if (!IsSafePathSegment(fileName)) {
        LogLine(L"recent servers: the list's group id is not a plain name, the file is not used: " +
                Gb18030ToWide(groupid));
        return false;
    }
    path = RecentFolder() + L"/" + Gb18030ToWide(fileName);
    return true;
}

void SaveRecentServer(const std::string& groupid, const std::string& id, const std::string& clientname,
                      const std::string& flag, const std::string& res, const std::string& clientverno) {
    std::wstring path;
    if (!RecentServerFilePath(groupid, path))
        return;
    CreateDirectories(RecentFolder(), false);

    TiXmlDocument document;
    if (!LoadXmlFile(document, path, kSmallFileLimit)) {
        // A separate document is built here, so nothing a failed load left in `document` reaches
        // the file.
        TiXmlDocument fresh;
        fresh.LinkEndChild(new TiXmlDeclaration("1.0", "gb2312", ""));
        auto* root = new TiXmlElement("root");
        root->LinkEndChild(NewItem(id, clientname, flag, res, clientverno));
        fresh.LinkEndChild(root);
        SaveXmlFile(fresh, path);
        return;
    }
    TiXmlElement* root = document.FirstChildElement("root");
    if (root == nullptr) {
        SaveXmlFile(document, path);
        return;
    }
    for (TiXmlElement* item = root->FirstChildElement("item"); item != nullptr;) {
        // RemoveChild deletes the item, so its sibling has to be fetched first.
        TiXmlElement* next = item->NextSiblingElement("item");
        if (AttributeText(*item, "name") == clientname && AttributeText(*item, "id") == id)
            root->RemoveChild(item);
        item = next;
    }
    TiXmlElement* item = NewItem(id, clientname, flag, res, clientverno);
    if (TiXmlElement* first = root->FirstChildElement("item")) {
        // InsertBeforeChild inserts a copy, so the original is deleted here; LinkEndChild below
        // takes ownership instead.
        root->InsertBeforeChild(first, *item);
        delete item;
    } else {
        root->LinkEndChild(item);
    }
    SaveXmlFile(document, path);
}
