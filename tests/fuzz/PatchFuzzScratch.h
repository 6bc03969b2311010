#pragma once
// A scratch folder for fuzz targets that write files: "<scratch>/input" holds the input, "<scratch>/dest" is the
// folder being written. After each input the target checks that nothing appeared beside them (nothing escaped)
// and empties the destination.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

class PatchFuzzScratch {
public:
    PatchFuzzScratch() {
        std::string pattern = (std::filesystem::temp_directory_path() / "patch-fuzz-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            std::abort();
        m_Root = pattern;
        std::filesystem::create_directories(Dest());
    }
    ~PatchFuzzScratch() {
        std::error_code error;
        std::filesystem::remove_all(m_Root, error);
    }

    std::filesystem::path Input() const { return m_Root / "input"; }
    std::filesystem::path Dest() const { return m_Root / "dest"; }

    void WriteInput(const std::string& bytes) const {
        std::ofstream out(Input(), std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    // Aborts when anything but the input and the destination exists in the scratch folder, then empties and
    // recreates the destination.
    void CheckNothingEscapedAndReset() const {
        for (const auto& entry : std::filesystem::directory_iterator(m_Root)) {
            if (entry.path() != Input() && entry.path() != Dest())
                std::abort();
        }
        std::error_code error;
        std::filesystem::remove_all(Dest(), error);
        std::filesystem::create_directories(Dest());
    }

private:
    std::filesystem::path m_Root;
};
