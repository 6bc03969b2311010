#pragma once
// Server lists written the way operators publish them: a GB18030 XML document with the launcher section, the
// options, the groups, an address table, the servers and the test servers; plain, or enciphered in the
// container that published lists travel in. Values are given in UTF-8 and converted when the text is built.
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

using XmlAttributes = std::vector<std::pair<std::string, std::string>>;

class ServerListBuilder {
public:
    ServerListBuilder& Version(std::string ver);
    ServerListBuilder& Launcher(std::string ver, std::string md5, std::string url, std::string url2);
    // One child of "config"; given twice, both are written in order.
    ServerListBuilder& Option(std::string element, std::string value);
    // The inner XML of "groups" ("<group id=..>..</group>..."), written as given.
    ServerListBuilder& GroupsXml(std::string xml);
    ServerListBuilder& Address(std::string id, std::string list);
    ServerListBuilder& OfficialUpInfo(std::string text);
    ServerListBuilder& Server(std::string name, XmlAttributes attributes);
    ServerListBuilder& TestOfficialUpInfo(std::string text);
    ServerListBuilder& TestServer(std::string name, XmlAttributes attributes);
    // Leaves one element under the root out ("orvance", "config", "groups", "serverlistv2").
    ServerListBuilder& Omit(std::string element);

    std::string Utf8() const;
    // The published form: GB18030 text with a "gb2312" declaration.
    std::string Text() const;
    // Text() enciphered in the container form published lists may take.
    std::string Container() const;

private:
    bool Omitted(const std::string& element) const;
    std::string m_ver;
    std::vector<std::string> m_launcher;
    std::vector<std::pair<std::string, std::string>> m_options;
    std::string m_groups;
    std::vector<std::pair<std::string, std::string>> m_addresses;
    bool m_hasAddresses = false;
    std::string m_official;
    std::vector<std::pair<std::string, XmlAttributes>> m_servers;
    bool m_hasTestList = false;
    std::string m_testOfficial;
    std::vector<std::pair<std::string, XmlAttributes>> m_testServers;
    std::vector<std::string> m_omitted;
};

// A text in the container form, enciphered with the build's key.
std::string ContainerOf(const std::string& text);
// ContainerOf behind the 10-byte length header ('Y', 8 hex digits, 'Y') and followed by trailing bytes that
// the header leaves out.
std::string ContainerWithLengthHeader(const std::string& text);
// The same form enciphered with another key, as a list from another operator's build would come.
std::string ContainerWithForeignKey(const std::string& text);

// A complete list that uses every element and attribute: launcher section, all options, nested groups with
// colours, an address table, servers with jumps, a server without address and test servers.
ServerListBuilder FullServerList();
// A list of `count` servers spread over 20 groups, each with an address table entry and a jump server.
ServerListBuilder GeneratedServerList(int count);

} // namespace testsupport
