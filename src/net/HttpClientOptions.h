#pragma once
// The option record of the download engine, its refresh from the launcher settings, and the one integer space
// of download result codes with the texts shown to players and written to the log.
#include "net/DownloadCodes.h"

#include <cstdint>
#include <string>

struct HttpClientOptions {
    int maxWorkers = 10;            // worker limit of the engine, 1 to 15
    int transferTimeoutSec = 20;    // kept from the settings; transfers use their fixed time-outs
    int requestMode = 3;            // the mode of the last refresh
    int dnsTimeoutSec = 15;         // kept from the settings; transfers use their fixed time-outs
    bool allowNoTargetFile = false; // a transfer without a usable target file runs anyway
    // Kept for callers that set it; the engine no longer deletes the target before queueing: a transfer
    // replaces the target only when it succeeds, so a failed one leaves the old copy as it was.
    bool deleteTargetFirst = true;
    bool keepProgressMaps = true;   // the engine keeps per-task progress for readers on other threads
    // Transfers end with libcurl's time-out when fewer than lowSpeedLimit bytes per second arrive for
    // lowSpeedTimeSec seconds.
    long lowSpeedLimit = 30;
    long lowSpeedTimeSec = 15;
    // The most bytes one download may write when its task gives no size of its own; 0 for no ceiling.
    int64_t maxBodyBytes = int64_t{4} << 30;
    // CA bundle that verifies HTTPS servers; empty means libcurl's default bundle.
    std::string caFile;
};

// The values the refresh reads: the launcher settings' m_Timeout and m_DnsTimeout, and the download time-out
// the start-up code may have been given (the application's m_nDownloadTimeout); when that is not 0 it replaces
// both configured time-outs.
struct HttpOptionSettings {
    int timeout = 0;
    int dnsTimeout = 0;
    int downloadTimeout = 0;
};

// The two time-outs as the loaded launcher settings hold them (zeros while no settings are loaded), and the
// download time-out the start-up set (0 when none).
HttpOptionSettings CurrentHttpOptionSettings();
// The download time-out the start-up was given (seconds; 0 = none): every later refresh of the options uses it.
void SetDownloadTimeoutOverride(int seconds);

// Refreshes the engine's options from the settings values: copy the current record, take the time-outs and
// the mode, store it back and force the ranged fields into their ranges.
void SetupHttpDownloadOptions(int mode, const HttpOptionSettings& settings = CurrentHttpOptionSettings());
// The same refresh applied to one record (what the engine stores).
HttpClientOptions RefreshHttpOptions(HttpClientOptions options, int mode, const HttpOptionSettings& settings);

// The player-facing text of a download result code: "访问成功!" for 0, "code={} desc={}" with libcurl's
// description for 1 to 101, the launcher's text for its own codes, "未知错误" for any other number.
std::wstring DownloadResultText(int code);

// The decimal text of the machine's operating-system code (MachineIdentity), used by request-token builders.
std::string GetOsVersionCodeText();

// The text "0".
std::string FormatZeroAsText();
