/*
 * Keeps an atomic override per download kind and falls back to a built-in bound while it is 0, so
 * readers need no lock.
 */
#include "update/DownloadBounds.h"

#include "core/serverlist/ServerList.h"

#include <array>
#include <atomic>

namespace {

constexpr int64_t kMiB = int64_t{1} << 20;
constexpr int64_t kSmallDocumentBytes = 4 * kMiB;
constexpr int64_t kVersionListBytes = 64 * kMiB;
constexpr int64_t kProgramBytes = 512 * kMiB;

// A kind added after EnginePackage must be named here, or its index runs past the array.
constexpr size_t kKinds = static_cast<size_t>(DownloadKind::EnginePackage) + 1;
std::array<std::atomic<int64_t>, kKinds> g_overrides{};

int64_t DefaultBound(DownloadKind kind) {
    switch (kind) {
    case DownloadKind::ServerList: {
        const auto text = static_cast<int64_t>(GetServerListSizeLimit());
        // A limit of 1000000 gives 1000000 + 500000 + 65536 = 1565536 bytes.
        return text + text / 2 + 64 * 1024;
    }
    case DownloadKind::AreaList:
    case DownloadKind::ClientVersion:
    case DownloadKind::UpdateInfo:
        return kSmallDocumentBytes;
    case DownloadKind::VersionList:
        return kVersionListBytes;
    case DownloadKind::Launcher:
    case DownloadKind::EnginePackage:
        return kProgramBytes;
    }
    return kSmallDocumentBytes;
}

} // namespace

int64_t DownloadBound(DownloadKind kind) {
    const int64_t set = g_overrides[static_cast<size_t>(kind)].load();
    return set > 0 ? set : DefaultBound(kind);
}

void SetDownloadBound(DownloadKind kind, int64_t bytes) {
    // A negative value is stored as 0 and so restores the default too.
    g_overrides[static_cast<size_t>(kind)].store(bytes > 0 ? bytes : 0);
}
