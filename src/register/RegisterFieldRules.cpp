/*
 * Checks the texts of the registration form and reports a failure as the field plus the text-table
 * index of its message. The rules for single fields only read their arguments and return an empty
 * result on success. CheckRegisterFields combines them into one result, and ApplyFieldRule turns a
 * result into a message box and a focus change. Within a rule the order of the tests decides which
 * message the user sees.
 */
#include "register/RegisterFieldRules.h"

#include "core/settings/TextTable.h"
#include "platform/msg/MessageBox.h"

#include <algorithm>
#include <array>
#include <string>

namespace {

// Full-width and other non-ASCII digits fail here, which keeps them out of every rule built on
// this test.
bool IsAsciiDigit(wchar_t c) {
    return c >= L'0' && c <= L'9';
}

bool IsAsciiLetterOrDigit(wchar_t c) {
    return IsAsciiDigit(c) || (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
}

FieldRuleFailure Fail(RegisterField field, int textIndex) {
    return {field, textIndex};
}

constexpr std::array<std::wstring_view, 27> kWeakPasswords = {
    L"12345678",   L"123456",     L"1234567",    L"123456890",  L"654321",     L"7654321",    L"87654321",
    L"000000",     L"111111",     L"222222",     L"333333",     L"444444",     L"555555",     L"666666",
    L"777777",     L"888888",     L"999999",     L"1111111111", L"2222222222", L"3333333333", L"4444444444",
    L"5555555555", L"6666666666", L"7777777777", L"8888888888", L"9999999999", L"0000000000",
};

} // namespace

FieldRuleResult CheckAccount(std::wstring_view account) {
    if (account.empty()) {
        return Fail(RegisterField::Account, 54);
    }
    if (account.size() < 4 || account.size() > 26) {
        return Fail(RegisterField::Account, 33);
    }
    const bool allowed = std::ranges::all_of(
        account, [](wchar_t c) { return IsAsciiLetterOrDigit(c) || c == L'_' || c == L'.' || c == L'@'; });
    return allowed ? FieldRuleResult{} : Fail(RegisterField::Account, 55);
}

FieldRuleResult CheckPassword(std::wstring_view password) {
    if (password.empty()) {
        return Fail(RegisterField::Password, 29);
    }
    // The list is compared with the whole password, so "1234567" is refused while "1234567a"
    // passes. Both conditions share one message.
    if (password.size() < 6 || std::ranges::find(kWeakPasswords, password) != kWeakPasswords.end()) {
        return Fail(RegisterField::Password, 56);
    }
    return {};
}

FieldRuleResult CheckPasswordConfirm(std::wstring_view password, std::wstring_view confirmation) {
    // The empty test matters when both texts are empty, since they would otherwise compare equal
    // and pass.
    if (confirmation.empty() || confirmation != password) {
        return Fail(RegisterField::Confirmation, 57);
    }
    return {};
}

FieldRuleResult CheckIdCard(std::wstring_view idCard) {
    if (idCard.empty()) {
        return {};
    }
    // Past this test the text holds at least 15 characters, which the end() - 1 below relies on.
    // Seventeen digits followed by 'X' pass.
    if (idCard.size() != 15 && idCard.size() != 18) {
        return Fail(RegisterField::IdCard, 39);
    }
    // The last character is a check character and may be a letter.
    return std::all_of(idCard.begin(), idCard.end() - 1, IsAsciiDigit) ? FieldRuleResult{}
                                                                       : Fail(RegisterField::IdCard, 58);
}

FieldRuleResult CheckEmail(std::wstring_view email) {
    if (email.empty() || email.find(L'@') != std::wstring_view::npos) {
        return {};
    }
    return Fail(RegisterField::Email, 62);
}

FieldRuleResult CheckPhone(std::wstring_view phone) {
    if (phone.empty()) {
        return {};
    }
    if (phone.size() != 11) {
        return Fail(RegisterField::Phone, 60);
    }
    return std::ranges::all_of(phone, IsAsciiDigit) ? FieldRuleResult{} : Fail(RegisterField::Phone, 61);
}

FieldRuleResult CheckAnswer(std::wstring_view answer) {
    if (answer.empty()) {
        return {};
    }
    std::wstring rest(answer);
    std::erase(rest, L' ');
    // all_of is true for an empty range, so an answer made only of spaces fails too. "1 2 3"
    // shrinks to "123" and fails, while "1234" and "12a" pass.
    const bool shortDigits = rest.size() <= 3 && std::ranges::all_of(rest, IsAsciiDigit);
    return shortDigits ? Fail(RegisterField::Answer, 59) : FieldRuleResult{};
}

FieldRuleResult CheckRegisterFields(const RegisterFields& fields) {
    // The braced list is built before the loop starts, so all seven rules have run by then and the
    // loop only picks the first failure. List order therefore sets which message wins.
    for (const auto& result : {CheckAccount(fields.account), CheckPassword(fields.password),
                               CheckPasswordConfirm(fields.password, fields.confirmation), CheckIdCard(fields.idCard),
                               CheckEmail(fields.email), CheckPhone(fields.phone), CheckAnswer(fields.answer)}) {
        if (result) {
            return result;
        }
    }
    return {};
}

bool ApplyFieldRule(HWND owner, const FieldRuleResult& result, const std::function<void(RegisterField)>& focusField) {
    if (!result) {
        return true;
    }
    MessageBox(owner, GetLangText(result->textIndex), GetLangText(53), MB_OK);
    // An empty callback is allowed: the box is still shown and the result is still false.
    if (focusField) {
        focusField(result->field);
    }
    return false;
}
