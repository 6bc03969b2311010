// The built-in pages: readable GB18030 with their texts, and a loading image that is a whole GIF of the size
// the page gives it.
#include "ui/BuiltInPages.h"
#include "core/text/TextConv.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

namespace {

TEST(BuiltInPages, PagesHoldTheirTextsAndTheLoadingImageIsAWholeGif) {
    const std::string page404 = Gb18030ToUtf8(g_strHtml404);
    const std::string loading = Gb18030ToUtf8(g_strHtmlLoading);
    EXPECT_NE(page404.find("<title>对不起！您访问的页面不存在</title>"), std::string::npos);
    EXPECT_NE(page404.find("bgcolor=\"#505050\""), std::string::npos);
    EXPECT_NE(loading.find("<title>正在打开</title>"), std::string::npos);
    EXPECT_NE(loading.find("正在打开,请稍候......"), std::string::npos);
    EXPECT_EQ(g_BuiltInPageNames[1], "Html_loading");

    const std::string marker = "base64,";
    const size_t start = g_strHtmlLoading.find(marker) + marker.size();
    // The image sits in a quoted data address, so its text runs from behind the marker to the next
    // quote.
    const std::string encoded = g_strHtmlLoading.substr(start, g_strHtmlLoading.find('"', start) - start);
    // Base64 turns four characters into three bytes; the three extra bytes leave room for
    // rounding.
    std::string gif(encoded.size() * 3 / 4 + 3, '\0');
    const int decoded = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(gif.data()),
                                        reinterpret_cast<const unsigned char*>(encoded.data()),
                                        static_cast<int>(encoded.size()));
    // A GIF starts with a 6-byte signature and a 7-byte screen descriptor, so the reads below need
    // more than 13 bytes.
    ASSERT_GT(decoded, 13);
    // EVP_DecodeBlock counts padding as decoded zero bytes, so one byte is dropped for each '='.
    // "QQ==" decodes to 3 bytes, loses 2 and leaves 1.
    gif.resize(static_cast<size_t>(decoded) - (encoded.size() - encoded.find_last_not_of('=') - 1));
    EXPECT_EQ(gif.substr(0, 6), "GIF89a");
    // Width and height are 16-bit values with the low byte first.
    EXPECT_EQ(static_cast<unsigned char>(gif[6]) | static_cast<unsigned char>(gif[7]) << 8, 50);
    EXPECT_EQ(static_cast<unsigned char>(gif[8]) | static_cast<unsigned char>(gif[9]) << 8, 54);
    EXPECT_EQ(gif.back(), ';'); // the trailer: the image is complete
}

} // namespace
