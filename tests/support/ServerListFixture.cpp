/*
 * Collects the parts of a server list through chained setters and renders them in stages: Utf8()
 * assembles the XML, Text() converts it to GB18030, and Container() enciphers that text. The
 * setters only store values, so calls for different sections may come in either order; Utf8()
 * fixes the order of the sections, while entries within a section keep the order of the calls.
 * Nothing is cached, so a builder can be changed and rendered again. The free functions wrap a
 * text in container variants, and the two ready-made lists return a builder that a test can still
 * alter.
 */
#include "support/ServerListFixture.h"

#include "core/text/TextCipher.h"
#include "core/text/TextCodec.h"
#include "core/text/TextConv.h"

#include <algorithm>
#include <cstdio>

namespace testsupport {

namespace {

// Looks at each input byte once, so the ampersand of a replacement is not escaped again: a=1&b=2
// becomes a=1&amp;b=2. Bytes of multi-byte UTF-8 characters fall through to the default case
// unchanged. Single quotes stay as they are, which is enough because attributes are written in
// double quotes here.
std::string Escape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Serves both the normal and the test list, which differ only in the element name. Element names
// and attribute keys go out unescaped, so they must already be valid XML names; a key given twice
// is written twice and makes the document malformed. With no servers the element is still written,
// just without server children.
void AppendServers(std::string& xml, const std::string& element, const std::string& official,
                   const std::vector<std::pair<std::string, XmlAttributes>>& servers) {
    xml += "  <" + element + ">\n";
    // An empty text leaves the child out altogether; it is not written as an empty element.
    if (!official.empty())
        xml += "    <officialupinfo>" + Escape(official) + "</officialupinfo>\n";
    for (const auto& [name, attributes] : servers) {
        xml += "    <server";
        for (const auto& [key, value] : attributes)
            xml += " " + key + "=\"" + Escape(value) + "\"";
        xml += ">" + Escape(name) + "</server>\n";
    }
    xml += "  </" + element + ">\n";
}

} // namespace

ServerListBuilder& ServerListBuilder::Version(std::string ver) {
    m_ver = std::move(ver);
    return *this;
}

ServerListBuilder& ServerListBuilder::Launcher(std::string ver, std::string md5, std::string url, std::string url2) {
    // Stores four strings even when some are empty, which Utf8() relies on when it indexes 0 to 3.
    // A second call replaces the first.
    m_launcher = {std::move(ver), std::move(md5), std::move(url), std::move(url2)};
    return *this;
}

ServerListBuilder& ServerListBuilder::Option(std::string element, std::string value) {
    m_options.emplace_back(std::move(element), std::move(value));
    return *this;
}

ServerListBuilder& ServerListBuilder::GroupsXml(std::string xml) {
    m_groups = std::move(xml);
    return *this;
}

ServerListBuilder& ServerListBuilder::Address(std::string id, std::string list) {
    // Set together with the entry, so the address section appears only once an address was given.
    m_hasAddresses = true;
    m_addresses.emplace_back(std::move(id), std::move(list));
    return *this;
}

ServerListBuilder& ServerListBuilder::OfficialUpInfo(std::string text) {
    m_official = std::move(text);
    return *this;
}

ServerListBuilder& ServerListBuilder::Server(std::string name, XmlAttributes attributes) {
    m_servers.emplace_back(std::move(name), std::move(attributes));
    return *this;
}

ServerListBuilder& ServerListBuilder::TestOfficialUpInfo(std::string text) {
    // Setting the text alone is enough to get a test section, even without test servers;
    // TestServer() switches it on too.
    m_hasTestList = true;
    m_testOfficial = std::move(text);
    return *this;
}

ServerListBuilder& ServerListBuilder::TestServer(std::string name, XmlAttributes attributes) {
    m_hasTestList = true;
    m_testServers.emplace_back(std::move(name), std::move(attributes));
    return *this;
}

// Takes effect at rendering, so it may come before or after the setter of the section it drops.
// The name is matched exactly, and one that Utf8() does not ask about has no effect: the address
// and test sections depend only on whether they were filled.
ServerListBuilder& ServerListBuilder::Omit(std::string element) {
    m_omitted.push_back(std::move(element));
    return *this;
}

bool ServerListBuilder::Omitted(const std::string& element) const {
    return std::find(m_omitted.begin(), m_omitted.end(), element) != m_omitted.end();
}

std::string ServerListBuilder::Utf8() const {
    // The declaration already names the encoding family of the converted text, although the string
    // is still UTF-8 here. It fits the bytes only after Text() has converted them.
    std::string xml = "<?xml version=\"1.0\" encoding=\"gb2312\"?>\n<root";
    if (!m_ver.empty())
        xml += " ver=\"" + Escape(m_ver) + "\"";
    xml += ">\n";
    // Missing when Launcher() was not called. After a call with four empty strings the vector
    // still has four entries, so the section is written with empty children.
    if (!m_launcher.empty() && !Omitted("orvance")) {
        // Same order as the parameters of Launcher(), since the loop pairs name and value by
        // index.
        static const char* const kNames[] = {"ver", "md5", "url", "url2"};
        xml += "  <orvance>\n";
        for (size_t i = 0; i < 4; ++i)
            xml += std::string("    <") + kNames[i] + ">" + Escape(m_launcher[i]) + "</" + kNames[i] + ">\n";
        xml += "  </orvance>\n";
    }
    // Written even without options; Omit() is the only way to drop it. The groups and the normal
    // server list follow the same rule.
    if (!Omitted("config")) {
        xml += "  <config>\n";
        for (const auto& [element, value] : m_options)
            xml += "    <" + element + ">" + Escape(value) + "</" + element + ">\n";
        xml += "  </config>\n";
    }
    // The groups go in unescaped because they are markup themselves, so the caller must escape the
    // names inside them.
    if (!Omitted("groups"))
        xml += "  <groups>\n" + m_groups + "\n  </groups>\n";
    if (m_hasAddresses) {
        xml += "  <ips>\n";
        for (const auto& [id, list] : m_addresses)
            xml += "    <ip id=\"" + Escape(id) + "\">" + Escape(list) + "</ip>\n";
        xml += "  </ips>\n";
    }
    if (!Omitted("serverlistv2"))
        AppendServers(xml, "serverlistv2", m_official, m_servers);
    if (m_hasTestList)
        AppendServers(xml, "serverlistfortest", m_testOfficial, m_testServers);
    xml += "</root>\n";
    return xml;
}

std::string ServerListBuilder::Text() const {
    return Utf8ToGb18030(Utf8());
}

std::string ServerListBuilder::Container() const {
    return ContainerOf(Text());
}

// Enciphers the bytes as given, without any conversion, so a caller who wants the published
// encoding passes the result of Text().
std::string ContainerOf(const std::string& text) {
    std::string container;
    EncryptMarkedText(text, container);
    return container;
}

std::string ContainerWithLengthHeader(const std::string& text) {
    const std::string container = ContainerOf(text);
    // Ten characters and the terminating zero.
    char header[11];
    // The size is that of the container alone, in upper-case hex padded to eight digits: 300 bytes
    // give Y0000012CY.
    std::snprintf(header, sizeof header, "Y%08zXY", container.size());
    return header + container + "trailing bytes";
}

// The first four characters are cut from a real container, so they follow whatever
// EncryptMarkedText writes. Only the part behind them is built here, by enciphering and then
// encoding.
std::string ContainerWithForeignKey(const std::string& text) {
    static const std::string kForeignKey = "a key that no build of this launcher uses";
    // A copy, because the cipher works in place; RC4 keeps the length, so the same buffer holds
    // the result.
    std::string bytes = text;
    Rc4Crypt(reinterpret_cast<const unsigned char*>(kForeignKey.data()), kForeignKey.size(),
             reinterpret_cast<unsigned char*>(bytes.data()), bytes.size());
    // Same marker and mode as the build's own containers; only the key differs.
    return ContainerOf("x").substr(0, 4) + Encode64(bytes.data(), bytes.size());
}

ServerListBuilder FullServerList() {
    ServerListBuilder list;
    list.Version("20261214")
        .Launcher("2.0.1", "0123456789ABCDEF0123456789ABCDEF",
                  "http://127.0.0.1/a/Vudazezore.exe;http://127.0.0.1/b/Vudazezore.exe",
                  "http://127.0.0.1/c/Vudazezore.exe");
    // Some values are irregular on purpose of coverage: resourcedir has outer spaces and mixed
    // slashes, runcountlimit is in hex notation, and leftnavurlparam holds an ampersand that must
    // pass through Escape().
    static const char* const kOptions[][2] = {
        {"groupid", "7"},
        {"agentid", "agent-3"},
        {"localdir", "oem7"},
        {"officialupinfo", "http://127.0.0.1/up/UpdateInfo.XML"},
        {"updateserver", "http://127.0.0.1/oem/"},
        {"resourcedir", " /Resource7\\ "},
        {"runcountlimit", "0x3"},
        {"miniclientzip", "http://127.0.0.1/mini.zip"},
        {"introurl", "http://127.0.0.1/intro.html"},
        {"miniclient", "http://127.0.0.1/mini/"},
        {"miniclient2", "http://127.0.0.1/mini2/"},
        {"mainurl", "http://127.0.0.1/"},
        {"paymoney", "http://127.0.0.1/pay"},
        {"contactus", "http://127.0.0.1/contact"},
        {"register", "http://127.0.0.1/register"},
        {"changepasswd", "http://127.0.0.1/changepw"},
        {"findpasswd", "http://127.0.0.1/findpw"},
        {"downloadurl", "http://127.0.0.1/download"},
        {"wndpaymoney", "http://127.0.0.1/wndpay"},
        {"wndcontactus", "http://127.0.0.1/wndcontact"},
        {"wndregister", "http://127.0.0.1/wndregister"},
        {"wndchangepasswd", "http://127.0.0.1/wndchangepw"},
        {"wndfindpasswd", "http://127.0.0.1/wndfindpw"},
        {"helpurl", "http://127.0.0.1/help"},
        {"needidno", "1"},
        {"usewndregister", "1"},
        {"userresourceid", "12"},
        {"bbsurl", "http://127.0.0.1/bbs"},
        {"complainturl", "http://127.0.0.1/complain"},
        {"chongzhitip", "充值"},
        {"guanwangtip", "官网"},
        {"luntantip", "论坛"},
        {"bangzhutip", "帮助"},
        {"leftnavurl", "http://127.0.0.1/nav"},
        {"leftnavurlparam", "a=1&b=2"},
        {"screensize", "3"},
        {"availablescreensize", "1024*768;1280*720"},
        {"oemid", "oem-9"},
        {"lognurl", "http://127.0.0.1/login"},
        {"showrecent", "1"},
        {"recordupdownloadurl", "http://127.0.0.1/record"},
        {"bindsubpackgeurl", "http://127.0.0.1/bind"},
        {"datatrackurl", "http://127.0.0.1/track"},
        {"crashstackurl", "http://127.0.0.1/crash"},
        {"wechaturl", "http://127.0.0.1/wechat"},
        {"gameclientapi", "http://127.0.0.1/api"},
    };
    for (const auto& option : kOptions)
        list.Option(option[0], option[1]);
    // Groups 11 and 12 are nested in group 1, while group 2 stands alone. The groupid attributes
    // of the servers below refer to these ids, so both must change together.
    list.GroupsXml(R"(    <group id="1" expand="true" fcolor="00FF00" hcolor="0000FF"><name>电信区</name>
      <group id="11"><name>电信一区</name></group>
      <group id="12" expand="false"><name>电信二区</name></group>
    </group>
    <group id="2" expand="false"><name>网通区</name></group>)");
    // The ids are what the ip and jumpip attributes below name. The lists differ in shape: two
    // entries with ports, one without a port, one with a port.
    list.Address("dx1", "10.0.0.1:7000;10.0.0.2:7000").Address("wt1", "10.1.0.1").Address("jump1", "10.9.0.1:7100");
    list.OfficialUpInfo("http://127.0.0.1/up1/UpdateInfo.XML");
    // Carries the full set of attributes, with two ids in jumpip and two in jumpareaid but a
    // single jumpname.
    list.Server("龙腾一区", {{"id", "101"},
                             {"realareaid", "1001"},
                             {"res", "RES1"},
                             {"ip", "dx1"},
                             {"flag", "new"},
                             {"groupid", "11"},
                             {"clientname", "longteng1"},
                             {"clientverno", "1.0.7"},
                             {"t", "0"},
                             {"jumpip", "jump1,wt1"},
                             {"jumpname", "跳转一"},
                             {"jumpareaid", "2001,2002"},
                             {"userresourceid", "5"}});
    // Leaves out res, the client attributes and the jump attributes, so a reader also meets a
    // server without them.
    list.Server("网通一区", {{"id", "201"}, {"realareaid", "1002"}, {"ip", "wt1"}, {"flag", "hot"}, {"groupid", "2"}});
    // No address has the id "none", so looking it up in the table finds nothing.
    list.Server("未开放区", {{"id", "301"}, {"realareaid", "0"}, {"ip", "none"}, {"groupid", "12"}});
    list.TestOfficialUpInfo("http://127.0.0.1/test/UpdateInfo.XML");
    list.TestServer("测试服", {{"id", "901"}, {"realareaid", "9001"}, {"ip", "dx1"}, {"groupid", "1"}, {"t", "1"}});
    return list;
}

// The same count gives the same list, as nothing here is random. A count of zero or less yields
// the 20 groups, no address section and an empty server list.
ServerListBuilder GeneratedServerList(int count) {
    ServerListBuilder list;
    list.Launcher("1.0.0", "0123456789ABCDEF0123456789ABCDEF", "http://127.0.0.1/Vudazezore.exe", "");
    list.Option("groupid", "1").Option("resourcedir", "resource2").Option("runcountlimit", "2");
    std::string groups;
    // The upper bound must match the 20 in the groupid calculation below, or servers would name
    // groups that do not exist.
    for (int g = 1; g <= 20; ++g)
        groups += "<group id=\"" + std::to_string(g) + "\" fcolor=\"FFFFFF\" hcolor=\"FF0000\"><name>区组" +
                  std::to_string(g) + "</name></group>\n";
    list.GroupsXml(groups);
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        // Spreads the index over the last three octets, so addresses stay distinct up to 16777216
        // servers: 70000 becomes 10.1.17.112.
        list.Address("ip" + n, "10." + std::to_string(i / 65536 % 256) + "." + std::to_string(i / 256 % 256) + "." +
                                   std::to_string(i % 256) + ":7000;backup" + n + ".example:7001");
        // Servers 0, 7, 14 and so on are flagged "new"; the others carry an empty flag attribute.
        // Groups go round, with server 19 in group 20 and server 20 in group 1 again. The jump
        // address is that of the next server, and the last one wraps to ip0, so it always exists;
        // with a count of 1 the server names itself.
        list.Server("服务器" + n, {{"id", n},
                                   {"realareaid", std::to_string(1000 + i)},
                                   {"res", "Res" + n},
                                   {"ip", "ip" + n},
                                   {"flag", i % 7 == 0 ? "new" : ""},
                                   {"groupid", std::to_string(i % 20 + 1)},
                                   {"clientname", "server" + n},
                                   {"clientverno", "1.0." + n},
                                   {"jumpip", "ip" + std::to_string((i + 1) % count)},
                                   {"jumpname", "jump" + n},
                                   {"jumpareaid", std::to_string(2000 + i)}});
    }
    return list;
}

} // namespace testsupport
