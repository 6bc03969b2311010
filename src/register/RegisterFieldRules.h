#pragma once
// The seven rules that the registration form's entries must pass before a registration is sent. Each rule looks at
// one field's text and names the first condition it fails: the text-table entry to show and the field to focus.
#include "platform/msg/Win32Types.h"
#include "register/RegisterQuery.h"

#include <functional>
#include <optional>
#include <string_view>

enum class RegisterField { Account, Password, Confirmation, IdCard, Email, Phone, Answer };

struct FieldRuleFailure {
    RegisterField field;
    int textIndex; // text-table entry shown in the failure box
};
using FieldRuleResult = std::optional<FieldRuleFailure>; // empty: the text passes

// Lengths count characters of the wide text.
// Not empty (54), 4 to 26 characters (33), only ASCII letters, digits, '_', '.' and '@' (55).
FieldRuleResult CheckAccount(std::wstring_view account);
// Not empty (29), at least 6 characters and none of the well-known weak passwords (56).
FieldRuleResult CheckPassword(std::wstring_view password);
// Exactly the password (57); an empty confirmation never matches.
FieldRuleResult CheckPasswordConfirm(std::wstring_view password, std::wstring_view confirmation);
// Empty passes; else 15 or 18 characters (39), all but the last an ASCII digit (58).
FieldRuleResult CheckIdCard(std::wstring_view idCard);
// Empty passes; else it holds '@' (62).
FieldRuleResult CheckEmail(std::wstring_view email);
// Empty passes; else 11 characters (60), all ASCII digits (61).
FieldRuleResult CheckPhone(std::wstring_view phone);
// Empty passes; else, with every space removed, not empty and not 1 to 3 decimal digits only (59).
FieldRuleResult CheckAnswer(std::wstring_view answer);

// The rules in the order a registration runs them (account, password, confirmation, identity card, e-mail, phone,
// answer); the first failure stops them.
FieldRuleResult CheckRegisterFields(const RegisterFields& fields);

// What a rule does with its result in the form: on failure shows the box owned by `owner` (caption entry 53, the
// failure's text, OK), then calls `focusField` with the field. Returns true when the text passed.
bool ApplyFieldRule(HWND owner, const FieldRuleResult& result, const std::function<void(RegisterField)>& focusField);
