#pragma once
// Shared set-up of the registration tests: the real text table, and fast time-outs for exchanges that are
// expected to wait in vain.
#include "core/files/ResourceBytes.h"
#include "core/settings/TextTable.h"
#include "register/RegistrationPacket.h"

#include <gtest/gtest.h>

inline void LoadTextTableOnce() {
    if (GetTextTable().empty()) {
        ASSERT_TRUE(LoadLangTexts(GetTextTable(), LoadResourceBytes(L"MultiLanguages.xml", L"XML")));
    }
}

// Waits for tests that expect a server to stay silent: long enough for any loopback server that does answer,
// short enough that the silent one costs the test about a second.
inline ExchangeTimeouts ShortWaits() {
    return {.connect = std::chrono::seconds(5), .send = std::chrono::seconds(1), .receive = std::chrono::seconds(1)};
}
