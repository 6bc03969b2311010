// The favourites page built from "favorite.xml": the page's own bytes for plain data, links that stay links
// whatever the names hold, and the page file's address.
#include "core/text/TextConv.h"
#include "windows/FavoritePage.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

// Expected texts are held in GB18030, as the page's own bytes are; each of the two Chinese
// characters of the font name takes two bytes here, not the three of UTF-8.
const std::string kHead = Utf8ToGb18030(
    "<html>\r\n<head>\r\n<style type='text/css'>\r\nbody{margin:0;padding:0;font-family:\"宋体\";font-size:9pt;"
    "line-height:21px;background-color:#31241f;}a:link,a:visited {color:#0f0;text-decoration:none;}a:hover "
    "{color:red;text-decoration:underline;}\r\n</style>\r\n</head>\r\n<body>\r\n");
const std::string kButtons = Utf8ToGb18030(
    "<table cellspacing=\"0\" width=\"100%\" style='margin-bottom:10px'><tr><td align='center'><input "
    "type='button' onclick=\"javascript:window.external.UploadFavorite()\" value='上传'></td>\r\n<td "
    "align='center'><input type='button' onclick=\"javascript:window.external.DownloadFavorite()\" "
    "value='下载'></td>\r\n</tr></table>\r\n");
const std::string kEnd = "</div></body>\r\n</html>";

// Puts name and url in unescaped, so it gives the expected line only for values without quotes,
// markup, percent signs or backslashes. The hostile values below are matched by pattern instead.
std::string Line(const std::string& name, const std::string& url) {
    return "\r\n<a href=\"javascript:window.external.WebCmd('" + name + "', '" + url + "')\">" + name +
           "</a>&nbsp;&nbsp;<a href=\"javascript:window.external.DelFavorite('" + name + "', '" + url + "')\">" +
           Utf8ToGb18030("删除") + "</a><br />";
}

TEST(FavoritePage, PlainFavouritesGiveThePagesOwnBytes) {
    // The sizes are bytes after conversion. They pin the expected texts themselves, so a changed
    // constant stops the test before any page is compared with it.
    ASSERT_EQ(kHead.size(), 267u);
    ASSERT_EQ(kButtons.size(), 312u);
    const std::string name = Utf8ToGb18030("龙腾一区");
    // The element's own name does not matter below the root: "other" is listed like "item". An
    // entry without a url is still listed, with an empty address.
    const std::string xml = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<root><item name=\"A\" url=\"http://a.example/x?p=1\"/>"
                            "<other name=\"" + name + "\" url=\"https://b.example/\"/><item name=\"C\"/></root>";
    EXPECT_EQ(BuildFavoritePageText(xml),
              kHead + kButtons + Line("A", "http://a.example/x?p=1") + Line(name, "https://b.example/") +
                  Line("C", "") + kEnd);
    // No file, an empty one, no XML, or no "root": the page without favourites.
    for (const char* broken : {"", "not xml <", "<list><item name=\"A\" url=\"http://a/\"/></list>"})
        EXPECT_EQ(BuildFavoritePageText(broken), kHead + kButtons + kEnd) << broken;
}

TEST(FavoritePage, HostileNamesAndAddressesStayTextInsideTheirLinks) {
    // Each entry tries another way out of the script string: a quote, a double quote, markup, %27
    // (a javascript: address is percent-decoded before it runs), a backslash before the closing
    // quote, and a line break.
    const std::vector<std::pair<std::string, std::string>> favourites = {
        {"x')+alert(1)+('", "http://a.example/"},
        {"say \"hi\" & go", "https://b.example/?q=');alert(1);//"},
        {"<script>alert(1)</script>", "javascript:alert(1)"},
        {"%27);alert(1);//\\", "file:///etc/passwd"},
        {Utf8ToGb18030("中文") + "\r\n</a><img src=x>", "/usr/bin/xterm"},
    };
    std::string xml = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<root>";
    for (const auto& [name, url] : favourites) {
        std::string n = name, u = url;
        for (std::string* text : {&n, &u}) {
            std::string escaped;
            // Line breaks go in as character references because an XML parser turns literal ones
            // in an attribute into spaces, and the name would not come back unchanged.
            for (char c : *text)
                escaped += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '"' ? "&quot;" : c == '\r' ? "&#13;" : c == '\n' ? "&#10;" : std::string(1, c);
            *text = escaped;
        }
        xml += "<item name=\"" + n + "\" url=\"" + u + "\"/>";
    }
    const std::string page = BuildFavoritePageText(xml + "</root>");
    ASSERT_EQ(page.rfind(kHead + kButtons, 0), 0u);
    std::string rest = page.substr(kHead.size() + kButtons.size());
    // Guards the subtraction below, which would wrap around on a shorter rest.
    ASSERT_GE(rest.size(), kEnd.size());
    ASSERT_EQ(rest.substr(rest.size() - kEnd.size()), kEnd);
    rest.resize(rest.size() - kEnd.size());

    // Every line keeps the shape of a plain favourite: the script strings hold no quote, '<', '>', '&', '%' or
    // backslash but as \xHH escapes, and the link text no markup.
    const std::string script = R"(((?:[^'"<>&%\\\r\n]|\\x[0-9A-F]{2})*))";
    // Groups 1 and 2 are the name and the address as the script strings hold them. The
    // back-references require the delete link to carry exactly the same two strings as the open
    // link.
    const std::regex line("\r\n<a href=\"javascript:window\\.external\\.WebCmd\\('" + script + "', '" + script +
                          "'\\)\">([^<>\"']*)</a>&nbsp;&nbsp;<a href=\"javascript:window\\.external\\.DelFavorite\\('"
                          "\\1', '\\2'\\)\">" + Utf8ToGb18030("删除") + "</a><br />");
    const auto unescape = [](std::string text) {
        std::string out;
        for (size_t i = 0; i < text.size(); ++i) {
            // An escape is four characters, so its last one, at i + 3, must still be inside the
            // text: \x27 gives one quote, then i moves on by 3 and the loop adds the fourth.
            if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
                out += static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16));
                i += 3;
            } else {
                out += text[i];
            }
        }
        return out;
    };
    size_t count = 0;
    // The search passes over a line that does not fit the pattern, so the count checked after the
    // loop is what reveals a broken one. Matches are compared in the order of the favourites.
    for (std::sregex_iterator it(rest.begin(), rest.end(), line), end; it != end; ++it, ++count) {
        ASSERT_LT(count, favourites.size());
        EXPECT_EQ(unescape((*it)[1]), favourites[count].first) << "the script receives the name unchanged";
        // The prefix covers http and https alike; the javascript:, file: and plain path entries
        // must arrive as empty addresses, yet keep their lines.
        const bool web = favourites[count].second.rfind("http", 0) == 0;
        EXPECT_EQ(unescape((*it)[2]), web ? favourites[count].second : "") << "only web addresses are kept";
    }
    EXPECT_EQ(count, favourites.size());
    // The head and the buttons hold neither tag, so a hit could only come from a favourite's name.
    EXPECT_EQ(page.find("<script>"), std::string::npos);
    EXPECT_EQ(page.find("<img"), std::string::npos);
}

TEST(FavoritePage, PagePathBecomesAFileAddress) {
    // Slashes stay as separators while a space, # and % become %20, %23 and %25; a bare # would
    // start a fragment and cut the path short.
    EXPECT_EQ(FileUrlOfPath(L"/home/p/My Games/#1 100%/data/favorite.html"),
              "file:///home/p/My%20Games/%231%20100%25/data/favorite.html");
    // The address uses the UTF-8 bytes of the name, three for each character, unlike the page's
    // GB18030 text.
    EXPECT_EQ(FileUrlOfPath(L"/opt/游戏/data/favorite.html"), "file:///opt/%E6%B8%B8%E6%88%8F/data/favorite.html");
}

} // namespace
