// Feeds arbitrary bytes to every settings class as XML text and as a file. A document that loads must save and
// load again to the same file, and updating a file in place must never fail on a file that loads.
#include "core/settings/GameServerList.h"
#include "core/settings/GameStartSetting.h"
#include "core/settings/UpdateInfo.h"
#include "core/settings/UpdateSetting.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

std::filesystem::path WorkFolder() {
    static const std::filesystem::path folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "settings-fuzz-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            std::abort();
        return std::filesystem::path(pattern);
    }();
    return folder;
}

void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

template <typename Settings>
void Exercise(const std::string& text, const std::filesystem::path& input) {
    Settings fromText;
    const bool loaded = fromText.m_ClassInfo.LoadValueFromText(text, 1);

    Settings fromFile;
    if (!fromFile.LoadFile(input.wstring()))
        return;
    (void)loaded;

    // What loads saves, and the saved file reads back into the same values.
    const auto first = WorkFolder() / "first.xml";
    const auto second = WorkFolder() / "second.xml";
    if (!fromFile.SaveFile(first.wstring()))
        std::abort();
    Settings reloaded;
    if (!reloaded.LoadFile(first.wstring()) || !reloaded.SaveFile(second.wstring()))
        std::abort();
    if (ReadBytes(first) != ReadBytes(second))
        std::abort();

    // Updating the loaded file in place keeps it loadable.
    const auto updated = WorkFolder() / "updated.xml";
    WriteBytes(updated, ReadBytes(input));
    if (!fromFile.m_ClassInfo.UpdateFile(updated.wstring(), 1))
        std::abort();
    Settings afterUpdate;
    if (!afterUpdate.LoadFile(updated.wstring()))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto input = WorkFolder() / "input.xml";
    WriteBytes(input, text);
    Exercise<CUpdateSetting>(text, input);
    Exercise<GameStartSetting>(text, input);
    Exercise<CUpdateInfo>(text, input);
    Exercise<GameServerList>(text, input);
    return 0;
}
