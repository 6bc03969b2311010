#pragma once
// Small operations the update engine, the windows and the installer share: the list group of a server-list
// address, the cache-busting download parameter, the MD5 text of a file and the address of a redirect page.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The largest body that can be a redirect page.
constexpr int64_t kMaxRedirectPageBytes = 1024;

// The list group named by a server-list address (lower case): the path segment in front of "/oemserverlist", or
// else the text between the last '/' and "list_". Empty when the address names neither, and when the group would
// not be one plain folder name ("." or ".." or holding a '\').
std::string GetListGroupFromUrl(const std::string& url);

// Adds "apdl_tick=" with the current tick count, so that no cache answers a download with an old copy. Blanks
// are removed first; an address that already carries the parameter is left exactly as it is: callers that
// expect an old parameter to be replaced by a new tick get the old one (the address stays as the operator or an
// earlier call wrote it).
void AppendTickParam(std::string& url);
void AppendTickParamAll(std::vector<std::string>& urls);

// The MD5 text of a whole file (32 upper-case hex digits; 32 '0' characters when it cannot be read).
std::string FileMd5Hex(const std::wstring& path);

// The address that a downloaded redirect page (an HTML refresh page of at most 1,024 bytes) points to, with its
// letter case kept; empty when the file is no such page.
std::string ExtractMarkedUrlFromFile(const std::wstring& path);
// The same for a body held in memory.
std::string ExtractMarkedUrl(std::string_view page);
