/*
 * Feeds ParseJsonText documents on both sides of its nesting limit, as well as text that is no
 * JSON. A refusal must return false, leave a null value and log a line that names the document.
 */
#include "core/text/JsonText.h"
#include "support/DebugLines.h"
#include "support/HostileFiles.h"

#include <gtest/gtest.h>

namespace {

// Depth 2 gives [[]].
std::string NestedArrays(size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

// Depth 2 gives {"a":{"a":1}}, where the 1 counts as a third level.
std::string NestedObjects(size_t depth) {
    std::string text;
    for (size_t i = 0; i < depth; ++i)
        text += "{\"a\":";
    return text + "1" + std::string(depth, '}');
}

TEST(JsonText, NestingPastTheLimitFailsWithALoggedReasonAndNeverThrows) {
    struct Case {
        const char* name;
        std::string text;
        bool parses;
    };
    const Case cases[] = {
        {"a flat object", R"({"state":"1","mergetoserverid":5})", true},
        // The innermost empty array is the last level; the innermost object holds one more, its member's value.
        {"arrays up to the limit", NestedArrays(kJsonNestingLimit), true},
        {"objects up to the limit", NestedObjects(kJsonNestingLimit - 1), true},
        {"arrays one level deeper", NestedArrays(kJsonNestingLimit + 1), false},
        {"objects one level deeper", NestedObjects(kJsonNestingLimit), false},
        {"1,001 levels", NestedArrays(1001), false},
        {"a million open brackets", testsupport::DeepJson(1'000'000), false},
        {"not JSON", "garbage{", false},
        {"nothing", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Created anew for each case, so a line logged for an earlier one cannot satisfy the
        // check.
        testsupport::DebugLines log;
        // Starts as a number, so a null afterwards shows that the failed parse cleared it.
        Json::Value value(7);
        EXPECT_EQ(ParseJsonText(c.text, value, L"测试文档"), c.parses);
        if (!c.parses) {
            EXPECT_TRUE(value.isNull());
            EXPECT_TRUE(log.Contains(L"测试文档: JSON 解析失败"));
        }
    }
}

} // namespace
