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

// Waits that end quickly where a test expects a server to stay silent; answers that do come are never late.
inline ExchangeTimeouts ShortWaits() {
    return {.connect = std::chrono::seconds(5),
            .send = std::chrono::milliseconds(300),
            .receive = std::chrono::milliseconds(300)};
}
