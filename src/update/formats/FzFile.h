#pragma once
// ".fz" difference files: a whole file compressed as one zlib stream (RFC 1950), nothing before it. The expanded
// size is not stored, so expansion is bounded by a ceiling well above any real file.
#include <cstdint>
#include <string>
#include <string_view>

constexpr uint64_t kDefaultFzExpandLimit = uint64_t{2} << 30; // 2 GiB

// Expands `input` in one streaming pass into `output` (replaced). False, with `output` emptied, for empty input,
// a stream without the zlib header, a damaged or truncated stream, or more than `limit` expanded bytes.
bool ExpandFzData(std::string_view input, std::string& output, uint64_t limit = kDefaultFzExpandLimit);

// The same from file to file through fixed buffers: the expansion goes to a temporary file beside `destPath`
// that replaces it only on success, so a failure leaves `destPath` as it was. False as ExpandFzData, and when
// a file cannot be read or written.
bool ExpandFzFile(const std::wstring& fzPath, const std::wstring& destPath, uint64_t limit = kDefaultFzExpandLimit);
