#pragma once
// The X typing rounds' check of a field's text, with what it holds named in a failure.
#include "platform/os/SystemText.h"
#include "support/x11/TypingField.h"

#include <gtest/gtest.h>

#include <string>

inline ::testing::AssertionResult FieldHolds(testsupport::TypingField& field, const std::wstring& text) {
    std::wstring held;
    if (field.Holds(text, &held))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the field holds \"" << platform::WideToSystem(held) << "\"";
}
