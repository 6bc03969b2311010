#pragma once
// Runs one transfer with an event recorder, for the tests of the transfer client.
#include "net/HttpClient.h"

#include <memory>
#include <string>
#include <vector>

struct RecordedEvent {
    int type;
    int code;
    std::string text;
    int64_t value;
};

struct TransferRun {
    std::vector<RecordedEvent> events;
    int finalCode = -1;

    // The events of one type/code pair.
    std::vector<RecordedEvent> Of(int type, int code) const {
        std::vector<RecordedEvent> found;
        for (const auto& event : events)
            if (event.type == type && event.code == code)
                found.push_back(event);
        return found;
    }
};

// Redirect pages as operators publish them: a refresh meta tag naming the address, at most 1024 bytes.
inline std::string RedirectPage(const std::string& url) {
    return "<html><head><meta http-equiv=\"refresh\" content=\"0;url=" + url + "\"></head></html>";
}

inline TransferRun RunTransfer(const std::string& url, const std::wstring& path, HttpClientOptions options = {},
                               void* reusedHandle = nullptr, int64_t maxBytes = 0) {
    TransferRun run;
    auto client = std::make_shared<HttpClient>();
    client->task.maxBytes = maxBytes;
    client->options = options;
    client->reusedHandle = reusedHandle;
    client->eventHandler = [&run](DownloadEventData& event) {
        run.events.push_back({event.Type(), event.Code(), event.text, event.value});
    };
    client->Download(url, path);
    run.finalCode = client->finalStatus;
    return run;
}
