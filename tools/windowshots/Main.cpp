// windowshots: renders every window of the launcher headless with demo data.
//   windowshots [--only name,name...] [--contrast] [--sheet FILE] [FOLDER]
// FOLDER gets one PNG per window; --contrast prints the text contrast of every window (rows below the needed
// ratio marked "LOW"); --sheet writes all windows on one labelled picture.
#include "Contrast.h"
#include "ContactSheet.h"
#include "Scenes.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

int Usage() {
    std::fprintf(stderr, "usage: windowshots [--only name,name...] [--contrast] [--sheet FILE] [FOLDER]\nwindows:");
    for (const std::string& name : windowshots::SceneNames())
        std::fprintf(stderr, " %s", name.c_str());
    std::fprintf(stderr, "\n");
    return 2;
}

std::vector<std::string> SplitNames(const std::string& list) {
    std::vector<std::string> names;
    size_t start = 0;
    while (start <= list.size()) {
        const size_t end = list.find(',', start);
        const std::string name = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!name.empty())
            names.push_back(name);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return names;
}

} // namespace

int main(int argc, char** argv) {
    std::filesystem::path folder, sheetFile;
    std::vector<std::string> only;
    bool contrast = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--contrast")
            contrast = true;
        else if (arg == "--sheet" && i + 1 < argc)
            sheetFile = argv[++i];
        else if (arg == "--only" && i + 1 < argc)
            only = SplitNames(argv[++i]);
        else if (!arg.empty() && arg[0] != '-' && folder.empty())
            folder = arg;
        else
            return Usage();
    }
    if (folder.empty() && sheetFile.empty() && !contrast)
        return Usage();
    // The main window makes the program's folder the current one, as the launcher does: outputs named relative
    // to where the tool was started are resolved first.
    if (!folder.empty())
        folder = std::filesystem::absolute(folder);
    if (!sheetFile.empty())
        sheetFile = std::filesystem::absolute(sheetFile);
    if (!folder.empty())
        std::filesystem::create_directories(folder);

    std::vector<windowshots::Shot> shots;
    int low = 0;
    int failed = 0;
    const auto unknown = windowshots::RenderScenes(only, [&](windowshots::Shot& shot) {
        if (!folder.empty()) {
            const auto file = folder / (shot.name + ".png");
            if (shot.picture->SavePng(file))
                std::printf("%s\n", file.c_str());
            else {
                std::fprintf(stderr, "windowshots: cannot write %s\n", file.c_str());
                ++failed;
            }
        }
        if (contrast)
            for (const auto& row : windowshots::MeasureContrast(shot)) {
                const bool tooLow = row.ratio < row.required;
                low += tooLow;
                std::printf("%s %s\n", tooLow ? "LOW" : "ok ", windowshots::FormatRow(row).c_str());
            }
        if (!sheetFile.empty())
            shots.push_back(std::move(shot));
    });
    for (const std::string& name : unknown) {
        std::fprintf(stderr, "windowshots: no window called %s\n", name.c_str());
        ++failed;
    }
    if (!sheetFile.empty()) {
        std::vector<const windowshots::Shot*> all;
        for (const auto& shot : shots)
            all.push_back(&shot);
        if (!windowshots::ContactSheet(all)->SavePng(sheetFile)) {
            std::fprintf(stderr, "windowshots: cannot write %s\n", sheetFile.c_str());
            ++failed;
        } else {
            std::printf("%s\n", sheetFile.c_str());
        }
    }
    if (contrast)
        std::printf("%d texts below the needed contrast\n", low);
    return failed ? 1 : 0;
}
