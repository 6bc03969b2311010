// The launcher-side script world of one page: value handles and when native records are finalized.
#include "webengine/ScriptPage.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Shared by all tests of the program, so SetUp() clears it before each one.
std::vector<tagjsData*>& Finalized() {
    static std::vector<tagjsData*> records;
    return records;
}

void Record(tagjsData* data) {
    Finalized().push_back(data);
}

struct ScriptPageTest : ::testing::Test {
    void SetUp() override { Finalized().clear(); }
    // Returned by value, while AddRecord() takes an address; a test therefore keeps the record in
    // a local that outlives the page.
    tagjsData MakeRecord() {
        tagjsData data{};
        data.finalize = &Record;
        return data;
    }
};

} // namespace

// A handle resolves only in the page that made it: page 8 gives null for the text of page 7.
// Integers and undefined are not found in a page at all; IntOf() reads an integer from the value
// itself and rejects a text handle.
TEST_F(ScriptPageTest, HandlesOfAnotherPageOrKindAreRefused) {
    jsExecStateTag page(7);
    jsExecStateTag next(8);
    const jsValue text = page.AddText("令牌");
    ASSERT_NE(page.Find(text), nullptr);
    EXPECT_EQ(page.Find(text)->text, "令牌");
    EXPECT_EQ(next.Find(text), nullptr) << "a handle of an ended page must not reach the next page's values";
    EXPECT_EQ(page.Find(webengine::IntValue(0)), nullptr);
    EXPECT_EQ(page.Find(webengine::UndefinedValue()), nullptr);
    int number = 0;
    ASSERT_TRUE(webengine::IntOf(webengine::IntValue(-5), &number));
    EXPECT_EQ(number, -5);
    EXPECT_FALSE(webengine::IntOf(text, &number));
}

TEST_F(ScriptPageTest, RecordsOfACallGoAfterItAndHeldOnesWhenThePageEnds) {
    tagjsData external = MakeRecord(), function = MakeRecord();
    {
        jsExecStateTag page(1);
        page.globals["external"] = page.AddRecord(&external, jsExecStateTag::Value::Object);
        // One call into the launcher: a function object and two argument texts are made for it.
        const size_t values = page.values.size(), records = page.records.size();
        // These three come after the sizes were taken, so ReleaseAfter() drops them and finalizes
        // the function. The external object was added earlier and survives the call.
        page.AddRecord(&function, jsExecStateTag::Value::Function);
        page.AddText("user");
        page.AddText("token");
        page.ReleaseAfter(values, records);
        EXPECT_EQ(Finalized(), std::vector<tagjsData*>{&function});
        EXPECT_EQ(page.values.size(), values);
        ASSERT_NE(page.Find(page.globals["external"]), nullptr) << "the global's object stays";
    }
    // Leaving the block destroyed the page, which finalized the record it still held. The full
    // list also shows that the function was not finalized a second time.
    EXPECT_EQ(Finalized(), (std::vector<tagjsData*>{&function, &external}));
}
