#pragma once
// TEMPORARY until the update engine's request token lands; replaced at merge.
#include <string>

// Appends "&QZFlag=" and the enciphered machine token to a non-empty URL.
void DecorateDownloadUrl(std::string& url);
