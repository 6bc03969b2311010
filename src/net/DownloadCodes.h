#pragma once
// The numbers of the download path: the kinds of notifications an owner receives, and the one integer space of
// result and event codes shared by the engine, the queues and every caller that shows a download result.
//
// Result codes: 0 success; 1 to 101 libcurl's own result codes, passed through unchanged (28 is its time-out);
// 256 to 290 the launcher's own codes below. Event codes (278 to 284) describe a running transfer and are never
// the result of a task.

// Kinds of a task's notifications (DownloadCallback kind, NotifyD::kind, TaskInfoD::onNotify index).
enum NotifyKind : int {
    kNotifySize = 1,     // the size is known: value the size
    kNotifyFinished = 3, // the task ended: code (or NotifyD::value) the result
    kNotifyProgress = 5, // bytes received so far: value the count
};

enum DownloadCode : int {
    kDlSuccess = 0,
    kDlCurlTimeout = 28,        // libcurl: time-out (connect, low speed, whole transfer)
    kDlNoResult = 256,          // the task ended without a result, or the synchronous download threw
    kDlBadUrl = 257,            // empty or missing URL
    kDlDnsError = 260,          // host name not resolved
    kDlNotFound = 261,          // the server answered 404
    kDlRedirectFailed = 262,    // a redirect could not be followed
    kDlTooManyRedirects = 263,  // too many redirect pages for one task
    kDlUnknownStatus = 264,     // a status that is neither success nor a followed redirect
    kDlSocketClosed = 265,      // the connection was closed
    kDlNoTargetName = 266,      // no target file name
    kDlCannotCreate = 267,      // target file cannot be created
    kDlBadCallback = 268,       // the callback is not valid
    kDlInterrupted = 269,       // download interrupted (cancelled)
    kDlSyncing = 270,           // the resource is being synchronised on the server
    kDlDnsTimeout = 272,        // host-name resolution timed out
    kDlConnectTimeout = 273,    // connecting timed out
    kDlSendTimeout = 274,       // sending the request timed out
    kDlResponseTimeout = 275,   // waiting for the response timed out
    kDlReceiveTimeout = 276,    // receiving the data timed out
    kDlPending = 278,           // event: no final result yet
    kDlStarted = 279,           // event: the transfer is about to begin
    kDlFileSize = 281,          // event: size known
    kDlProgress = 282,          // event: bytes received
    kDlBadStatus = 284,         // event: the status is neither 200 nor 206
    kDlNoDownloadUrl = 286,     // the update engine has no download address
    kDlUnpackFailed = 287,      // a downloaded package could not be unpacked
    kDlParseFailed = 288,       // a downloaded file could not be parsed
    kDlNotLatest = 289,         // the downloaded file is not the latest one
    kDlTooLarge = 290,          // the body passed the size its list gives, or the download ceiling
};

// Whether a code names a failure: neither success nor one of the event codes of a running transfer. A stage
// that failed with any other code has lost its reason on the way.
constexpr bool IsDownloadFailure(int code) {
    return code != kDlSuccess && (code < kDlPending || code > kDlBadStatus);
}

// Commands the engine queues for its own manager thread (event type 3).
enum DownloadCommand : int {
    kCommandStopWorkers = 1,
};
