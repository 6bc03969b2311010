/*
 * Turns the favourites XML into a finished HTML page, held as GB18030 bytes, and stores it on
 * disk. BuildFavoritePage reads the file and passes its bytes to BuildFavoritePageText, which
 * strings together a fixed head, a row of buttons, one line per item and a fixed end. Names and
 * addresses go through the two escapers, which share one walk over whole GB18030 characters. The
 * buttons and links call window.external, so they work only in a web view whose host supplies
 * those methods.
 */
#include "windows/FavoritePage.h"

#include "core/files/FileUtil.h"
#include "core/files/XmlFile.h"
#include "core/text/Logger.h"
#include "core/text/TextConv.h"
#include "ui/WebHostAllowList.h"

#include <tinyxml.h>

#include <cstdio>

namespace {

const std::string& PageHead() {
    // Converted from UTF-8 on the first call and kept for the program's life; the language runs
    // this initialisation once even when several threads arrive together.
    static const std::string head = Utf8ToGb18030(
        "<html>\r\n<head>\r\n<style type='text/css'>\r\nbody{margin:0;padding:0;font-family:\"宋体\";font-size:9pt;"
        "line-height:21px;background-color:#31241f;}a:link,a:visited {color:#0f0;text-decoration:none;}a:hover "
        "{color:red;text-decoration:underline;}\r\n</style>\r\n</head>\r\n<body>\r\n");
    return head;
}

const std::string& PageButtonRow() {
    static const std::string row = Utf8ToGb18030(
        "<table cellspacing=\"0\" width=\"100%\" style='margin-bottom:10px'><tr><td align='center'><input "
        "type='button' onclick=\"javascript:window.external.UploadFavorite()\" value='上传'></td>\r\n<td "
        "align='center'><input type='button' onclick=\"javascript:window.external.DownloadFavorite()\" "
        "value='下载'></td>\r\n</tr></table>\r\n");
    return row;
}

constexpr char kPageEnd[] = "</div></body>\r\n</html>";

// Calls `emit` for each character of GB18030 text: one byte for ASCII, else the whole multi-byte sequence, so
// that a trail byte (which may look like '\') is never taken for a character of its own.
template <typename Emit>
void ForEachGb18030Char(const std::string& text, Emit emit) {
    // The loop header has no step: i moves on by the length of the character just handed out.
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        size_t length = 1;
        // A lead byte that is the last byte of the text fails this test and is passed on alone.
        if (lead >= 0x81 && lead <= 0xFE && i + 1 < text.size()) {
            const auto second = static_cast<unsigned char>(text[i + 1]);
            // A second byte from 0x30 to 0x39 marks the four-byte form, so 81 30 81 30 is handed
            // out as one character. With fewer than four bytes left the length falls back to 2, so
            // i never runs past the end.
            length = (second >= 0x30 && second <= 0x39 && i + 3 < text.size()) ? 4 : 2;
        }
        // The view points into the caller's text, so emit must copy what it wants to keep.
        emit(std::string_view(text).substr(i, length));
        i += length;
    }
}

// For a script string in single quotes inside a double-quoted "javascript:" link: nothing that could end the
// string, the attribute or the element, and no '%' (the link's address is percent-decoded before it runs).
std::string EscapeForScriptLink(const std::string& text) {
    std::string out;
    ForEachGb18030Char(text, [&out](std::string_view ch) {
        const auto c = static_cast<unsigned char>(ch[0]);
        // Only single bytes are escaped. A two-byte character whose second byte is 0x5C has size 2
        // and is copied whole; escaping that byte would tear the character apart.
        if (ch.size() == 1 && (c < 0x20 || c == 0x7F || c == '\\' || c == '\'' || c == '"' || c == '<' ||
                               c == '>' || c == '&' || c == '%')) {
            // Room for the backslash, the x, two hex digits and the closing zero: a single quote
            // becomes \x27.
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            out += escaped;
        } else {
            out += ch;
        }
    });
    return out;
}

// Each character is replaced once in a single pass, so the ampersand of a freshly written entity
// is not escaped again: a<b gives a&lt;b.
std::string EscapeForHtmlText(const std::string& text) {
    std::string out;
    ForEachGb18030Char(text, [&out](std::string_view ch) {
        if (ch == "&")
            out += "&amp;";
        else if (ch == "<")
            out += "&lt;";
        else if (ch == ">")
            out += "&gt;";
        else if (ch == "\"")
            out += "&quot;";
        else if (ch == "'")
            out += "&#39;";
        else
            out += ch;
    });
    return out;
}

// The name is escaped in two ways: for the script string in the arguments and for HTML in the
// visible text. A dropped address leaves an empty second argument, and the line still appears with
// its delete link.
std::string FavoriteLine(const std::string& name, const std::string& url) {
    // Only web addresses are offered; anything else (javascript:, file:, a path) is dropped.
    const std::string address = WebAddressHost(url).empty() ? std::string() : EscapeForScriptLink(url);
    const std::string scriptName = EscapeForScriptLink(name);
    // Closes the string, the call, the attribute and the tag at once; both links open differently
    // but share this tail, so they pass the same name and address.
    const std::string arguments = scriptName + "', '" + address + "')\">";
    return "\r\n<a href=\"javascript:window.external.WebCmd('" + arguments + EscapeForHtmlText(name) +
           "</a>&nbsp;&nbsp;<a href=\"javascript:window.external.DelFavorite('" + arguments +
           Utf8ToGb18030("删除") + "</a><br />";
}

} // namespace

std::string BuildFavoritePageText(const std::string& favoritesXml) {
    std::string page = PageHead() + PageButtonRow();
    TiXmlDocument document;
    if (!favoritesXml.empty() && ParseXmlText(document, favoritesXml)) {
        const TiXmlElement* root = document.FirstChildElement("root");
        // Only direct item children of root count, in file order. Without a root element the loop
        // starts at null and adds nothing.
        for (const TiXmlElement* item = root ? root->FirstChildElement("item") : nullptr; item;
             item = item->NextSiblingElement())
            page += FavoriteLine(AttributeText(*item, "name"), AttributeText(*item, "url"));
    }
    return page + kPageEnd;
}

std::wstring FavoritePagePath(const std::wstring& programFolder) {
    return programFolder + L"/data/favorite.html";
}

bool BuildFavoritePage(const std::wstring& programFolder) {
    const std::string page =
        BuildFavoritePageText(ReadFileToString(programFolder + L"/data/favorite.xml", kSmallFileLimit));
    if (!WriteFileFromBuffer(FavoritePagePath(programFolder), page.data(), page.size())) {
        LogLine(L"收藏夹页面写入失败: " + FavoritePagePath(programFolder));
        return false;
    }
    return true;
}

std::string FileUrlOfPath(const std::wstring& path) {
    std::string url = "file://";
    for (const unsigned char c : WideToUtf8(path)) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '/' || c == '-' || c == '.' || c == '_' || c == '~';
        if (plain) {
            url += static_cast<char>(c);
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            url += escaped;
        }
    }
    return url;
}
