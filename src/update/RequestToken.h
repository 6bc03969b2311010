#pragma once
// The request token the operator's download servers receive with every list and launcher download: the
// machine's identity values, enciphered with the build's text cipher and appended as "&QZFlag=...".
#include <string>

// The plain token: MAC, disk serial, processor signature and machine GUID, each followed by the separator,
// then the operating-system code, "-v00-0-".
std::string BuildPlainRequestToken();
// Appends "&QZFlag=" and the enciphered token (marker and mode character dropped, '+' written as '_') to the
// URL as it stands; an empty URL stays empty.
void DecorateDownloadUrl(std::string& url);
