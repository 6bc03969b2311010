// The start-up clean-up of DownloadTemp: partial files a killed run left go; what a running download writes and
// what is not of the launcher's naming stay.
#include "net/DownloadFiles.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

namespace {

using namespace testsupport;
namespace fs = std::filesystem;

// The id of a process that has ended: what a killed run's names carry.
pid_t EndedProcess() {
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}

std::set<std::string> Names(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

TEST(AbandonedDownloads, OnlyUnheldPartialsOfTheLaunchersNamingGo) {
    TempDir dir;
    const fs::path temp = dir / "DownloadTemp";
    fs::create_directories(temp / "folder.dl1-1");
    const std::string ended = std::to_string(EndedProcess());
    const std::string own = std::to_string(getpid());
    const std::string orphan = "full.txt.dl" + ended + "-1";            // a killed run's partial file
    const std::string oldOrphan = "UpdateInfo.XML.dl1-2";               // a live process's, unchanged for minutes
    const std::string held = "Vudazezore.exe.dl" + ended + "-3";        // locked by its writer
    const std::string fresh = "LoginServerList.xml.dl1-4";              // a live process's, just created
    const std::string mine = "filelist.txt.dl" + own + "-5";            // this process's own download
    const std::string linked = "link.dl" + ended + "-6";                // a link is never followed or removed
    const std::set<std::string> foreign = {"notes.txt", "full.txt.dl", "full.txt.dlx-1", "a.dl12-", "Vudazezore.exe",
                                           "b.dl" + ended + "-1.bak"};
    for (const std::string& name : {orphan, oldOrphan, held, fresh, mine})
        WriteFile(temp / name, "partial");
    for (const std::string& name : foreign)
        WriteFile(temp / name, "other");
    WriteFile(dir / "outside", "outside");
    fs::create_symlink(dir / "outside", temp / linked);
    fs::last_write_time(temp / oldOrphan, fs::file_time_type::clock::now() - std::chrono::minutes(5));

    FILE* writing = std::fopen((temp / held).c_str(), "ab");
    ASSERT_NE(writing, nullptr);
    LockWhileWriting(writing);

    EXPECT_EQ(RemoveAbandonedDownloads(temp.wstring()), 2u);
    std::set<std::string> expected = foreign;
    expected.insert({held, fresh, mine, linked, "folder.dl1-1"});
    EXPECT_EQ(Names(temp), expected);
    EXPECT_EQ(ReadFile(dir / "outside"), "outside");

    // Once its writer has closed it, the held file is abandoned too.
    std::fclose(writing);
    EXPECT_EQ(RemoveAbandonedDownloads(temp.wstring()), 1u);
    EXPECT_FALSE(fs::exists(temp / held));
    // A folder that does not exist holds nothing to remove.
    EXPECT_EQ(RemoveAbandonedDownloads((dir / "missing").wstring()), 0u);
}

} // namespace
