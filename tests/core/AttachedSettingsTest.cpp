/*
 * Checks how settings and configuration texts are split from one document and how that document is
 * read from the end of a program file. The helpers build the input in layers: a settings text,
 * optionally enciphered, then closed with a line end and a NUL, then placed behind an ELF image.
 * ExtractGlobalXml is tested on the bare text, while LoadYpkResource and the functions taking a
 * path are tested on whole files. The two differ on failure: the first leaves its outputs as they
 * were, the second empties them.
 */
#include "core/serverlist/AttachedSettings.h"
#include "core/web/LauncherUtil.h"
#include "core/files/ModulePath.h"
#include "core/text/TextCipher.h"
#include "core/text/TextCodec.h"
#include "core/text/TextConv.h"
#include "core/settings/UpdateSetting.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

// Ends without a line break, so the text can be joined to settings and compared exactly.
const std::string kConfig = "<?xml version=\"1.0\" ?>\n<root ver=\"1\">\n    <config>\n        <wndregister>"
                            "http://127.0.0.1/Reg?gid=7</wndregister>\n    </config>\n</root>";

// A settings document as the settings class writes it, without its final line end.
std::string SettingsText(const std::string& shortcutName, const std::string& oemUrl = "") {
    // Goes through a real file because SaveFile is the writer under which the documents arise. The
    // folder lasts only for this call, so the text is read before returning.
    TempDir dir;
    CUpdateSetting settings;
    settings.m_strShortCutName = shortcutName;
    settings.m_strOemSvrlstUrl = oemUrl;
    EXPECT_TRUE(settings.m_ClassInfo.SaveFile((dir / "s.xml").wstring()));
    std::string text = ReadFile(dir / "s.xml");
    // The final line feeds are cut so that joining this text with kConfig leaves nothing between
    // the two documents.
    while (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    return text;
}

std::string Encipher(const std::string& plain) {
    std::string enciphered;
    EXPECT_TRUE(EncryptMarkedText(plain, enciphered));
    return enciphered;
}

// Takes the bytes by value because RC4 overwrites them in place, with the length unchanged. The
// result carries the "YPK1" marker, so it is refused for its content and not for its form.
std::string EncipherWithOtherKey(std::string bytes) {
    const std::string key = "not the key of this build";
    Rc4Crypt(reinterpret_cast<const unsigned char*>(key.data()), key.size(),
             reinterpret_cast<unsigned char*>(bytes.data()), bytes.size());
    return "YPK1" + Encode64(bytes.data(), bytes.size());
}

// Appended data as the attaching tool writes it: the container, CR LF and a NUL.
std::string Attachment(const std::string& container) {
    // The length 3 is given because a string built from the literal alone would stop at the NUL
    // and lose it.
    return container + std::string("\r\n\0", 3);
}

// The smallest ELF file: a 64-bit header without tables, so the image ends after 64 bytes.
std::string MinimalElf() {
    std::string elf(64, '\0');
    // The literal is split because a hex escape takes every hex digit that follows: in "\x7FELF"
    // the E would become part of the number.
    elf.replace(0, 4,
                "\x7F"
                "ELF");
    elf[4] = 2;   // 64-bit
    elf[5] = 1;   // little-endian
    elf[6] = 1;   // version
    elf[52] = 64; // header size
    return elf;
}

TEST(AttachedSettings, SplitsEveryDocumentLayout) {
    const std::string s = SettingsText("a");
    struct Case {
        const char* name;
        std::string text;
        std::string config;
    };
    // Line breaks outside an enciphered part are dropped, but those inside stay with the
    // configuration. That is why the fourth case expects "\r\n" in front of kConfig and the fifth
    // does not.
    const std::vector<Case> cases{
        {"settings then configuration", s + kConfig, kConfig},
        {"configuration then settings", kConfig + s, kConfig},
        {"settings alone", s, ""},
        {"whole document enciphered", Encipher(s + "\r\n" + kConfig), "\r\n" + kConfig},
        {"configuration enciphered behind", s + "\r\n" + Encipher(kConfig) + "\r\n", kConfig},
        {"configuration enciphered in front", "\r\n" + Encipher(kConfig) + "\r\n" + s, kConfig},
        // At the very start it looks like a container wrapped in markup; the settings behind must not vanish.
        {"configuration enciphered at the start", Encipher(kConfig) + "\r\n" + s, kConfig},
    };
    for (const Case& testCase : cases) {
        std::string settings;
        std::string config;
        EXPECT_TRUE(ExtractGlobalXml(settings, config, testCase.text)) << testCase.name;
        EXPECT_EQ(settings, s) << testCase.name;
        EXPECT_EQ(config, testCase.config) << testCase.name;
    }
}

// A refusal must leave both outputs alone, so a caller can keep earlier values.
TEST(AttachedSettings, RefusesDocumentsWithoutSettings) {
    const std::string s = SettingsText("a");
    struct Case {
        const char* name;
        std::string text;
    };
    const std::vector<Case> cases{
        {"empty", ""},
        {"no root end", "<root><global/>"},
        {"enciphered configuration without a settings declaration",
         "\r\n" + Encipher(kConfig) + "<root><global/></root>"},
        {"declaration only in front of the enciphered configuration",
         "<?xml version=\"1.0\" ?>\r\n" + Encipher(kConfig) + "<root><global/></root>"},
        {"another build's key", EncipherWithOtherKey(s + kConfig)},
        {"cipher text cut short", Encipher(s + kConfig).substr(0, 301)},
    };
    for (const Case& testCase : cases) {
        // A non-empty start value tells "not written" apart from "written as empty".
        std::string settings = "untouched";
        std::string config = "untouched";
        EXPECT_FALSE(ExtractGlobalXml(settings, config, testCase.text)) << testCase.name;
        EXPECT_EQ(settings, "untouched") << testCase.name;
        EXPECT_EQ(config, "untouched") << testCase.name;
    }
}

TEST(AttachedSettings, ReadsTheDocumentAttachedToACopiedProgram) {
    TempDir dir;
    const std::filesystem::path launcher = dir / "Vudazezore.exe";
    // Copies the running test program, so the end of a real ELF image has to be found and not just
    // that of the 64-byte one.
    std::filesystem::copy_file(WideToUtf8(GetModulePath()), launcher);
    const std::string s = SettingsText(WideToGb18030(L"测试登录器"), "http://h/abc/oemserverlist.xml");

    // Without appended data another program file has no settings: the running program's own resource
    // belongs to the running program only.
    std::string settings = "stale";
    std::string config = "stale";
    EXPECT_FALSE(LoadYpkResource(launcher.wstring(), settings, config));
    EXPECT_EQ(settings, "");
    EXPECT_EQ(config, "");

    {
        // The block closes the stream before the file is loaded; otherwise the appended bytes
        // could still sit in its buffer. Append mode keeps the program in front.
        std::ofstream out(launcher, std::ios::binary | std::ios::app);
        // The extra text lies behind the NUL that Attachment adds, so it must not show up in the
        // configuration.
        out << Attachment(Encipher(s + kConfig)) << "bytes a signing tool may add";
    }
    ASSERT_TRUE(LoadYpkResource(launcher.wstring(), settings, config));
    EXPECT_EQ(settings, s);
    EXPECT_EQ(config, kConfig);
    EXPECT_EQ(GetShortcutNameOf(launcher.wstring()), WideToGb18030(L"测试登录器"));
    EXPECT_EQ(GetOemSvrlstUrlOf(launcher.wstring()), "http://h/abc/oemserverlist.xml");
}

// The test program has nothing appended, so loading its own path must give the built-in document.
// That same document is then loaded as real settings, which shows it is more than well-formed
// text.
TEST(AttachedSettings, RunningProgramFallsBackToItsDefaultDocument) {
    std::string settings;
    std::string config;
    ASSERT_TRUE(LoadYpkResource(GetModulePath(), settings, config));
    CUpdateSetting loaded;
    EXPECT_TRUE(loaded.m_ClassInfo.LoadValueFromText(settings, 1));
    EXPECT_EQ(GetListGroupFromUrl(loaded.m_strOemSvrlstUrl), "demo");
    EXPECT_NE(config.find("<orvance>"), std::string::npos);
    EXPECT_NE(config.find("<serverlistv2>"), std::string::npos);
}

TEST(AttachedSettings, BadProgramFilesGiveNoSettings) {
    TempDir dir;
    const std::string s = SettingsText("a");
    struct Case {
        const char* name;
        std::string bytes;
    };
    // The NUL case puts "\r" and a NUL before a valid attachment: the text ends at the first NUL,
    // so the good data behind it must not be found. The second case has valid data but no ELF
    // header in front.
    const std::vector<Case> cases{
        {"nothing appended", MinimalElf()},
        {"not a program file", Attachment(Encipher(s))},
        {"another build's key", MinimalElf() + Attachment(EncipherWithOtherKey(s))},
        {"NUL at the start of the data", MinimalElf() + std::string("\r\0", 2) + Attachment(Encipher(s))},
        {"settings that do not load", MinimalElf() + Attachment(Encipher("<root></root>"))},
    };
    for (const Case& testCase : cases) {
        const auto path = dir / "launcher.exe";
        WriteFile(path, testCase.bytes);
        EXPECT_EQ(LoadUpdateSettingOf(path.wstring()), nullptr) << testCase.name;
    }
    // Both outputs start non-empty, so the joined comparison at the end proves that the failed
    // calls cleared them.
    std::string settings = "stale";
    std::string config = "stale";
    EXPECT_FALSE(LoadYpkResource(L"", settings, config));
    EXPECT_FALSE(LoadYpkResource((dir / "missing.exe").wstring(), settings, config));
    EXPECT_EQ(settings + config, "");
}

// Two files count as different only when both names are known and unequal. A missing file or an
// empty name gives "same".
TEST(AttachedSettings, ComparesShortcutNamesOfTwoFiles) {
    TempDir dir;
    // Captures the folder by reference, so it may only be called while dir lives.
    const auto launcher = [&dir](const std::string& name, const std::string& shortcut) {
        const auto path = dir / name;
        WriteFile(path, MinimalElf() + Attachment(Encipher(SettingsText(shortcut))));
        return path.wstring();
    };
    const std::wstring first = launcher("first", WideToGb18030(L"甲"));
    const std::wstring other = launcher("other", WideToGb18030(L"乙"));
    const std::wstring same = launcher("same", WideToGb18030(L"甲"));
    const std::wstring unnamed = launcher("unnamed", "");
    const std::wstring missing = (dir / "missing").wstring();
    struct Case {
        std::wstring a;
        std::wstring b;
        bool same;
    };
    for (const Case& c : {Case{first, other, false}, Case{first, same, true}, Case{first, unnamed, true},
                          Case{missing, first, true}, Case{first, missing, true}}) {
        EXPECT_EQ(IsSameShortcutName(c.a, c.b), c.same) << WideToUtf8(c.a) << " " << WideToUtf8(c.b);
    }
}

} // namespace
