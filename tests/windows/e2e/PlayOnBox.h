#pragma once
// The skinned box the launcher shows before a start when the list names no Extra servers ("play on?"), answered
// through X input until the stand-in game has started.
#include "platform/gui/canvas/GdiTypes.h"
#include "support/StandInGame.h"
#include "support/WaitUntil.h"
#include "support/x11/XInput.h"

#include <chrono>
#include <filesystem>
#include <vector>

namespace testsupport {

// Its OK button over a main window at `window`: the box's 364 x 164 picture centred across, twice the room above
// as below, OK (94 x 28) at the layout's place.
inline POINT PlayOnBoxOk(const RECT& window) {
    return {window.left + (window.Width() - 364) / 2 + 126 + 47,
            window.top + (window.Height() - 164) * 2 / 3 + 112 + 14};
}

// Clicks OK every 700 ms until the stand-in game in `client` records a start or `limit` passes; its records. A
// click before the box is up lands on the main window's background and does nothing.
inline std::vector<StandInRecord> ClickPlayOnUntilTheGameStarts(_XDisplay* display, POINT ok,
                                                                 const std::filesystem::path& client,
                                                                 std::chrono::seconds limit) {
    std::vector<StandInRecord> records;
    auto lastClick = std::chrono::steady_clock::now();
    WaitUntil(
        [&] {
            records = ReadStandInRecords(client);
            if (records.empty() && std::chrono::steady_clock::now() - lastClick > std::chrono::milliseconds(700)) {
                ClickAt(display, ok);
                lastClick = std::chrono::steady_clock::now();
            }
            return !records.empty();
        },
        limit);
    return records;
}

} // namespace testsupport
