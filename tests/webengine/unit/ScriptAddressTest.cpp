// Which addresses WebKit would run as script.
#include "webengine/ScriptAddress.h"

#include <gtest/gtest.h>

namespace {

// Case is ignored, spaces and control characters are skipped in front, and tabs or line breaks are
// dropped even inside the scheme. The colon is required directly after the name, so "javascripts:"
// and a bare "javascript" do not match, nor does a later occurrence in the address.
TEST(ScriptAddressTest, AJavascriptSchemeHoweverItIsWritten) {
    const struct {
        const char* url;
        bool script;
    } cases[] = {
        {"javascript:alert(1)", true},
        {"JavaScript:alert(1)", true},
        {"  javascript:alert(1)", true},
        {"\x01\x1f javascript:void(0)", true},
        {"java\tscript:alert(1)", true},
        {"jav\nasc\rript:alert(1)", true},
        {"javascript:", true},
        {"javascript", false},
        {"javascripts:alert(1)", false},
        {"vbscript:msgbox(1)", false},
        {"http://example.com/javascript:alert(1)", false},
        {"x javascript:alert(1)", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(webengine::IsScriptAddress(c.url), c.script) << c.url;
}

} // namespace
