/*
 * Runs the registry calls against stores kept in files, and checks both what the calls return and
 * what the files hold. The fixture sends the user and machine roots to separate folders of a
 * temporary directory, so a test starts with empty stores. Most of the tests go through key
 * handles; one works on the store class directly to see how it treats a path it cannot read as a
 * file. The last one lets several processes write at once, which depends on the store being locked
 * across a whole read, change and write.
 */
#include "platform/os/Registry.h"
#include "platform/os/RegistryStore.h"
#include "platform/os/RegularFile.h"
#include "support/ChildProcess.h"
#include "support/HostileFiles.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

class RegistryTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    testsupport::ScopedEnv config{"XDG_CONFIG_HOME", (dir / "config").string()};
    testsupport::ScopedEnv machine{"LAUNCHER_MACHINE_ROOT", (dir / "machine").string()};

    // Opens or creates the key and returns a handle the caller has to close. A failure is reported
    // without stopping the test, and the result is then normally null.
    static HKEY Create(HKEY root, const wchar_t* path, DWORD* disposition = nullptr) {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExW(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                                  disposition),
                  ERROR_SUCCESS);
        return key;
    }
    // The size is in bytes and includes the closing zero: L"x" is passed as 2 * sizeof(wchar_t).
    static LSTATUS SetText(HKEY key, const wchar_t* name, const std::wstring& text) {
        return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                              static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    }
    // Reads at most 256 characters including the closing zero. Any failure, a longer text
    // included, comes back as "<missing>", so that word must not be used as real test data.
    static std::wstring GetText(HKEY key, const wchar_t* name, DWORD* type = nullptr) {
        wchar_t buffer[256] = {};
        DWORD size = sizeof buffer;
        if (RegQueryValueExW(key, name, nullptr, type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS)
            return L"<missing>";
        // The stored size counts the closing zero; going through c_str() cuts the text there, so
        // it compares equal to a plain literal.
        return std::wstring(buffer, size / sizeof(wchar_t)).c_str();
    }
};

TEST_F(RegistryTest, TypedValuesRoundTripThroughTheStoreFile) {
    DWORD disposition = 0;
    // The doubled and the trailing backslash are deliberate: the key is opened further down with
    // single separators, so empty path parts must not count.
    HKEY key = Create(HKEY_CURRENT_USER, L"Software\\Valdor\\\\Vudazezore\\", &disposition);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
    // Texts the file format has to escape: quotes, backslashes, line breaks, tabs, Chinese.
    const std::wstring awkward = L"C:\\Games\\\"VKR\"\r\n\t登录器 $x";
    ASSERT_EQ(SetText(key, L"Text", awkward), ERROR_SUCCESS);
    const DWORD number = 0x01020304;
    ASSERT_EQ(RegSetValueExW(key, L"Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number),
              ERROR_SUCCESS);
    // Holds a zero and both line break bytes, which would cut or split the value if it were
    // written to the file raw.
    const BYTE blob[] = {0, 255, 10, 13};
    ASSERT_EQ(RegSetValueExW(key, L"Blob", 0, REG_BINARY, blob, sizeof blob), ERROR_SUCCESS);
    RegCloseKey(key);

    // A fresh handle through other letter case and separators reads what the file holds.
    HKEY again = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"software\\VALDOR\\vudazezore", 0, KEY_READ, &again), ERROR_SUCCESS);
    DWORD type = 0;
    EXPECT_EQ(GetText(again, L"text", &type), awkward);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    DWORD readNumber = 0;
    DWORD size = sizeof readNumber;
    EXPECT_EQ(RegQueryValueExW(again, L"Number", nullptr, &type, reinterpret_cast<BYTE*>(&readNumber), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(readNumber, number);
    BYTE readBlob[8] = {};
    // Two bytes are too few for the four stored. The call must fail with ERROR_MORE_DATA and put
    // the needed size, 4, into the variable, which is why it is set again before the second try.
    size = 2;
    EXPECT_EQ(RegQueryValueExW(again, L"Blob", nullptr, &type, readBlob, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, sizeof blob);
    size = sizeof readBlob;
    EXPECT_EQ(RegQueryValueExW(again, L"Blob", nullptr, &type, readBlob, &size), ERROR_SUCCESS);
    EXPECT_EQ(std::vector<BYTE>(readBlob, readBlob + size), std::vector<BYTE>(blob, blob + sizeof blob));
    EXPECT_EQ(GetText(again, L"Absent"), L"<missing>");
    // A read-only handle cannot write.
    EXPECT_EQ(SetText(again, L"Text", L"x"), ERROR_ACCESS_DENIED);
    RegCloseKey(again);
}

TEST_F(RegistryTest, KeysValuesEnumerationAndDeletion) {
    HKEY key = Create(HKEY_CURRENT_USER, L"A\\B");
    HKEY child = Create(key, L"C");
    ASSERT_EQ(SetText(key, L"one", L"1"), ERROR_SUCCESS);
    ASSERT_EQ(SetText(key, L"two", L"2"), ERROR_SUCCESS);
    ASSERT_EQ(SetText(key, L"ONE", L"uno"), ERROR_SUCCESS); // same value, other case

    DWORD values = 0;
    DWORD subKeys = 0;
    ASSERT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr, nullptr,
                               nullptr, nullptr),
              ERROR_SUCCESS);
    // Three writes leave two values, because "ONE" replaced the data of "one".
    EXPECT_EQ(values, 2u);
    EXPECT_EQ(subKeys, 1u);
    std::vector<std::pair<std::wstring, std::wstring>> listed;
    for (DWORD index = 0;; ++index) {
        wchar_t name[64];
        // Both lengths are input and output, so they are set afresh in each round; otherwise a
        // short entry would shrink the room for the next.
        DWORD nameLength = 64;
        wchar_t data[64] = {};
        DWORD size = sizeof data;
        const LSTATUS status =
            RegEnumValueW(key, index, name, &nameLength, nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size);
        if (status == ERROR_NO_MORE_ITEMS)
            break;
        ASSERT_EQ(status, ERROR_SUCCESS);
        listed.emplace_back(std::wstring(name, nameLength), data);
    }
    // Overwriting through another letter case keeps the name as first written and changes only the
    // data.
    EXPECT_EQ(listed, (std::vector<std::pair<std::wstring, std::wstring>>{{L"one", L"uno"}, {L"two", L"2"}}));

    EXPECT_EQ(RegDeleteValueW(key, L"TWO"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueW(key, L"two"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, L"A\\B"), ERROR_ACCESS_DENIED); // still has a sub key
    EXPECT_EQ(RegDeleteKeyW(key, L"C"), ERROR_SUCCESS);
    // The handle outlives its key. Writing through it must report the deletion and not bring the
    // key back.
    EXPECT_EQ(SetText(child, L"x", L"y"), ERROR_KEY_DELETED);
    // The same call was refused above; it succeeds now that C is gone, even though a handle to B
    // is still open.
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, L"A\\B"), ERROR_SUCCESS);
    HKEY gone = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"A\\B", 0, KEY_READ, &gone), ERROR_FILE_NOT_FOUND);
    RegCloseKey(child);
    RegCloseKey(key);
}

TEST_F(RegistryTest, UserAndMachineRootsAreSeparateStores) {
    HKEY user = Create(HKEY_CURRENT_USER, L"Software\\X");
    // Hides the fixture member of the same name inside this test; the environment variable stays
    // set.
    HKEY machine = Create(HKEY_LOCAL_MACHINE, L"Software\\X");
    ASSERT_EQ(SetText(user, L"v", L"user"), ERROR_SUCCESS);
    ASSERT_EQ(SetText(machine, L"v", L"machine"), ERROR_SUCCESS);
    EXPECT_EQ(GetText(user, L"v"), L"user");
    EXPECT_EQ(GetText(machine, L"v"), L"machine");
    // The machine store sits directly below its root, while the user store gets a program folder
    // in between.
    EXPECT_TRUE(std::filesystem::exists(dir / "machine" / "registry" / "registry.dat"));
    EXPECT_TRUE(std::filesystem::exists(dir / "config" / "vudazezore" / "registry" / "registry.dat"));
    RegCloseKey(user);
    RegCloseKey(machine);
}

TEST_F(RegistryTest, MachineStoreWithoutWriteRightsRefusesWrites) {
    // Root ignores the permission bits set below, so the refusal could not be seen.
    if (geteuid() == 0)
        GTEST_SKIP() << "root may write anywhere";
    std::filesystem::create_directories(dir / "machine");
    chmod((dir / "machine").c_str(), 0555);
    HKEY key = nullptr;
    // An EXPECT and not an ASSERT, so that the folder gets its write permission back even when the
    // check fails.
    EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Uninstall", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_ACCESS_DENIED);
    chmod((dir / "machine").c_str(), 0755);
}

TEST_F(RegistryTest, UnreadableLinesOfTheStoreFileSurviveAWrite) {
    const auto file = dir / "config" / "vudazezore" / "registry" / "registry.dat";
    // One key and one good value, whose text ends in an escaped zero, followed by a line of
    // unknown form and a value line without its closing quote.
    testsupport::WriteFile(file, "key \"K\"\nvalue 1 \"a\" \"x\\x00000000\"\nsomething from a newer version\n"
                                 "value 1 \"broken\n");
    HKEY key = Create(HKEY_CURRENT_USER, L"K");
    EXPECT_EQ(GetText(key, L"a"), L"x");
    // Adding a value writes the file again, and both lines the parser could not use must come
    // through word for word.
    ASSERT_EQ(SetText(key, L"b", L"y"), ERROR_SUCCESS);
    const std::string text = testsupport::ReadFile(file);
    EXPECT_NE(text.find("something from a newer version\n"), std::string::npos);
    EXPECT_NE(text.find("value 1 \"broken\n"), std::string::npos);
    EXPECT_EQ(GetText(key, L"b"), L"y");
    RegCloseKey(key);
}

TEST_F(RegistryTest, AStoreFileThatIsNoFileIsAnErrorAndStaysAsItIs) {
    const platform::RegistryStore store((dir / "store").string(), false);
    // A first successful update puts the folder in place, so the failures below come from the
    // hostile file and not from a missing directory.
    ASSERT_EQ(store.Update([](platform::RegistryKeys&) { return true; }), 0); // the lock file and a store
    for (const testsupport::HostileCase& hostile : testsupport::HostileCases()) {
        SCOPED_TRACE(hostile.name);
        testsupport::PlaceHostileFile(store.FilePath(), hostile.kind, platform::kSmallFileLimit);
        // symlink_status does not follow links, so a link counts as a link and replacing it with a
        // regular file would show.
        const auto before = std::filesystem::symlink_status(store.FilePath()).type();
        platform::RegistryKeys keys;
        EXPECT_NE(store.Read(keys), 0);
        bool changed = false;
        // The callback records that it ran. It must not run at all: with unreadable content,
        // Update would hand it an empty set of keys and then write that over the old entry.
        EXPECT_NE(store.Update([&](platform::RegistryKeys&) { return changed = true; }), 0);
        EXPECT_FALSE(changed) << "nothing is written over what could not be read";
        EXPECT_EQ(std::filesystem::symlink_status(store.FilePath()).type(), before);
    }
}

TEST_F(RegistryTest, ProcessesWritingAtOnceLoseNothing) {
    constexpr int kProcesses = 4;
    constexpr int kValuesEach = 40;
    std::vector<std::unique_ptr<testsupport::ChildProcess>> children;
    for (int p = 0; p < kProcesses; ++p) {
        // p is captured by value, since the loop variable changes while children are being made.
        // The names, p0_0 to p3_39, do not overlap, so no process overwrites another's value.
        children.push_back(std::make_unique<testsupport::ChildProcess>([p](testsupport::ChildProcess&) {
            for (int i = 0; i < kValuesEach; ++i) {
                HKEY key = nullptr;
                if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Shared", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                    nullptr) != ERROR_SUCCESS)
                    return 1;
                const std::wstring name = L"p" + std::to_wstring(p) + L"_" + std::to_wstring(i);
                if (SetText(key, name.c_str(), name) != ERROR_SUCCESS)
                    return 1;
                RegCloseKey(key);
            }
            return 0;
        }));
    }
    for (auto& child : children)
        EXPECT_EQ(child->Wait(), 0);
    HKEY key = Create(HKEY_CURRENT_USER, L"Shared");
    DWORD values = 0;
    ASSERT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                               nullptr, nullptr),
              ERROR_SUCCESS);
    // 4 * 40 = 160. If two processes read the same old state and both wrote, one value would
    // vanish and the count would be lower.
    EXPECT_EQ(values, static_cast<DWORD>(kProcesses * kValuesEach));
    EXPECT_EQ(GetText(key, L"p3_39"), L"p3_39");
    RegCloseKey(key);
}

} // namespace
