#pragma once
// Opening the operator's web pages in the browser. A page address may be a ';'-separated list of mirrors:
// all of them are probed at once and the first one that answers is opened, so a dead mirror does not leave
// the player in front of an error page.
#include <string>

// Opens the address, or the best address of a ';' list, in the browser; returns at once. With probe the
// choice runs on a thread of its own (owned here, see StopUrlChoosers); without it the text is opened as it
// stands on the calling thread.
void OpenUrlInBrowser(const std::wstring& url, bool probe);

// Gives up every choice still running (nothing more is opened) and joins the choosers and their probes. Called
// before libcurl's global clean-up; later calls of OpenUrlInBrowser start new choosers.
void StopUrlChoosers();

// The chooser: takes ownership of the heap text and frees it. Probes every non-empty address of the list in
// parallel and opens the first one that answers; when none answers within 10 seconds (or every probe has
// failed), opens the first address of the list.
void OpenFirstReachableUrl(std::wstring* list);

// Body of one probe thread: takes ownership of the heap text; 1 when the address answered, else 0.
unsigned ProbeUrlThread(std::wstring* url);

// Whether the address answers: status 200, 206 or 302 (http and https only; 5 s to connect and between
// reads), or a TLS certificate from an authority this machine does not trust (the server is there).
bool ProbeUrl(const std::wstring& url);
