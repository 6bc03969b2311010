/*
 * Checks the rules for the registration form's entries by altering a valid form one row at a time.
 * CheckRegisterFields judges the entries, and ApplyFieldRule turns its result into a message box,
 * a focus callback and a pass flag. A row with text 0 must leave no box and no focus; another row
 * must give exactly one box with that text and focus its field. The scripted boxes record what
 * would have been shown.
 */
#include "register/RegisterFieldRules.h"

#include "RegisterTestUtil.h"
#include "core/text/TextConv.h"
#include "support/ScriptedMessageBoxes.h"

#include <gtest/gtest.h>

namespace {

// A form whose entries pass every rule; each case changes one field.
RegisterFields PassingFields() {
    // The answer, ID card, email and phone are left empty because those entries may be blank, so a
    // row can fill just one of them and test its rule alone.
    return {.account = L"player_01",
            .password = L"abc12345",
            .confirmation = L"abc12345",
            .question = L"q",
            .answer = L"",
            .trueName = L"张三",
            .idCard = L"",
            .email = L"",
            .phone = L""};
}

} // namespace

TEST(RegisterFieldRules, EntriesGiveTheirTextAndFocusedField) {
    using F = RegisterField;
    struct Case {
        const char* name;
        // A plain function pointer is enough, since the lambdas in the table capture nothing.
        void (*change)(RegisterFields&);
        int text; // 0: every rule passes
        // Compared only when text is not 0; passing rows still name the field they change.
        RegisterField field;
    };
    // The rows sit on both sides of each limit. An account of 3 or 27 characters fails, 4 or 26
    // passes. An answer made of digits and spaces needs four digits, so "1 2 3" fails and "1234"
    // passes, while the letter in "12a" lifts that rule.
    const Case cases[] = {
        {"account empty", [](RegisterFields& f) { f.account = L""; }, 54, F::Account},
        {"account 3 chars", [](RegisterFields& f) { f.account = L"abc"; }, 33, F::Account},
        {"account 27 chars", [](RegisterFields& f) { f.account = std::wstring(27, L'a'); }, 33, F::Account},
        {"account 26 chars", [](RegisterFields& f) { f.account = std::wstring(26, L'a'); }, 0, F::Account},
        {"account 4 signs", [](RegisterFields& f) { f.account = L"a_.@"; }, 0, F::Account},
        {"account space", [](RegisterFields& f) { f.account = L"ab cd"; }, 55, F::Account},
        {"account chinese", [](RegisterFields& f) { f.account = L"玩家abcd"; }, 55, F::Account},
        {"account dash", [](RegisterFields& f) { f.account = L"ab-cd"; }, 55, F::Account},
        {"password empty", [](RegisterFields& f) { f.password = L""; }, 29, F::Password},
        {"password 5 chars", [](RegisterFields& f) { f.password = f.confirmation = L"a1b2c"; }, 56, F::Password},
        {"password weak 9 digits", [](RegisterFields& f) { f.password = f.confirmation = L"123456890"; }, 56,
         F::Password},
        {"password weak zeros", [](RegisterFields& f) { f.password = f.confirmation = L"0000000000"; }, 56,
         F::Password},
        {"password digits not listed", [](RegisterFields& f) { f.password = f.confirmation = L"123457"; }, 0,
         F::Password},
        {"confirmation differs", [](RegisterFields& f) { f.confirmation = L"abc12346"; }, 57, F::Confirmation},
        {"confirmation case", [](RegisterFields& f) { f.confirmation = L"ABC12345"; }, 57, F::Confirmation},
        {"confirmation empty", [](RegisterFields& f) { f.confirmation = L""; }, 57, F::Confirmation},
        {"id 17 digits and X", [](RegisterFields& f) { f.idCard = L"11010519491231002X"; }, 0, F::IdCard},
        {"id 15 digits", [](RegisterFields& f) { f.idCard = L"110105491231002"; }, 0, F::IdCard},
        {"id letter inside", [](RegisterFields& f) { f.idCard = L"1101051949123100X2"; }, 58, F::IdCard},
        {"id 16 digits", [](RegisterFields& f) { f.idCard = L"1101051949123100"; }, 39, F::IdCard},
        {"email without at", [](RegisterFields& f) { f.email = L"a.b.cn"; }, 62, F::Email},
        {"email only at", [](RegisterFields& f) { f.email = L"@"; }, 0, F::Email},
        {"phone 11 digits", [](RegisterFields& f) { f.phone = L"13800138000"; }, 0, F::Phone},
        {"phone 10 digits", [](RegisterFields& f) { f.phone = L"1380013800"; }, 60, F::Phone},
        {"phone letter", [](RegisterFields& f) { f.phone = L"1380013800a"; }, 61, F::Phone},
        {"answer 3 digits spaced", [](RegisterFields& f) { f.answer = L"1 2 3"; }, 59, F::Answer},
        {"answer spaces only", [](RegisterFields& f) { f.answer = L"   "; }, 59, F::Answer},
        {"answer 2 digits letter", [](RegisterFields& f) { f.answer = L"12a"; }, 0, F::Answer},
        {"answer 4 digits", [](RegisterFields& f) { f.answer = L"1234"; }, 0, F::Answer},
        {"answer 1 digit", [](RegisterFields& f) { f.answer = L"7"; }, 59, F::Answer},
        // Rules run in order: the account is reported before the phone.
        {"first failure wins",
         [](RegisterFields& f) {
             // The phone is set before the account, so the expected account message follows from
             // the order of the rules and not from the order of the changes.
             f.phone = L"1";
             f.account = L"";
         },
         54, F::Account},
    };
    LoadTextTableOnce();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts from a fresh valid form, so no change carries over to the next.
        RegisterFields fields = PassingFields();
        c.change(fields);
        testsupport::ScriptedMessageBoxes boxes;
        std::optional<RegisterField> focused;
        // Not a real window: the value only has to come back as the owner of the box.
        const HWND form = reinterpret_cast<HWND>(0x1234);
        const bool passed =
            ApplyFieldRule(form, CheckRegisterFields(fields), [&](RegisterField field) { focused = field; });
        EXPECT_EQ(passed, c.text == 0);
        if (c.text == 0) {
            EXPECT_TRUE(boxes.Shown().empty());
            EXPECT_FALSE(focused);
            continue;
        }
        // Stops the test on a wrong count, because the lines below index the first box.
        ASSERT_EQ(boxes.Shown().size(), 1u);
        EXPECT_EQ(boxes.Shown()[0].text, GetLangText(c.text));
        EXPECT_EQ(boxes.Shown()[0].caption, L"注册新用户");
        EXPECT_EQ(boxes.Shown()[0].owner, form);
        // An empty optional differs from every field, so a missing focus call fails here too.
        EXPECT_EQ(focused, c.field);
    }
}
