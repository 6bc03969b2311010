// Feeds arbitrary bytes to the area-list reader and to the merged-server reply reader, two readers of what
// operators' servers send. Neither may crash; every area entry has a non-empty key without ':' and a non-empty
// value, and neither holds a line end.
#include "update/AreaList.h"
#include "update/MergedServer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void Check(bool condition) {
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    AreaMap map = {{"stale", "entry"}};
    ParseAreaListText(text, map);
    for (const auto& [key, value] : map) {
        Check(!key.empty() && !value.empty());
        Check(key.find_first_of(":\r\n") == std::string::npos);
        Check(value.find_first_of("\r\n") == std::string::npos);
    }

    ParseMergedServerReply(text);
    return 0;
}
