#include "core/text/Logger.h"
#include "core/text/TextConv.h"
#include "platform/os/DebugOutput.h"
#include "support/TempDir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cstring>
#include <regex>
#include <thread>
#include <vector>

namespace {

// Captures the debugger output and restores the previous sink afterwards.
class LoggerTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_previous = platform::SetDebugSink([this](const std::wstring& line) { m_debug.push_back(line); });
    }
    void TearDown() override {
        platform::SetDebugSink(m_previous);
        SetLogFilePath({});
        SetLogRunLimit(kLogRunLimit);
    }
    std::string LogBytes() const {
        FlushLog();
        return testsupport::ReadFile(m_dir / "log.txt");
    }
    std::wstring LogPath() const { return (m_dir / "log.txt").wstring(); }

    testsupport::TempDir m_dir;
    std::vector<std::wstring> m_debug;
    platform::DebugSink m_previous;
};

// "[hh:mm:ss][0]: " is the stamp every line starts with.
const std::wregex kStamp(L"^\\[\\d{2}:\\d{2}:\\d{2}\\]\\[0\\]: ");

std::wstring Body(const std::wstring& line) {
    return std::regex_replace(line, kStamp, L"");
}

TEST_F(LoggerTest, LogLineWritesStampedGb18030LineToFileAndDebugger) {
    SetLogFilePath(LogPath());
    LogLine(L"登录器启动");
    const std::string bytes = LogBytes();
    const std::wstring line = Gb18030ToWide(bytes);
    EXPECT_TRUE(std::regex_search(line, kStamp)) << WideToUtf8(line);
    EXPECT_EQ(Body(line), L"登录器启动\r\n");
    EXPECT_NE(bytes.find(WideToGb18030(L"登录器启动\r\n")), std::string::npos);
    ASSERT_EQ(m_debug.size(), 1u);
    EXPECT_EQ(m_debug[0], line);
}

TEST_F(LoggerTest, LineEndRules) {
    struct Case {
        std::wstring text;
        std::wstring body;
    };
    // LogLine adds "\r\n" through its format; the logger adds another only when the text does not end in LF.
    const Case cases[] = {
        {L"plain", L"plain\r\n"},
        {L"ends in crlf\r\n", L"ends in crlf\r\n\r\n"},
        {L"\n", L"\n\r\n"},
        {L"", L"\r\n"},
    };
    SetLogFilePath(LogPath());
    for (const Case& c : cases) {
        m_debug.clear();
        LogLine(c.text);
        ASSERT_EQ(m_debug.size(), 1u);
        EXPECT_EQ(Body(m_debug[0]), c.body) << WideToUtf8(c.text);
    }
    // Direct calls: a one-character text always gets CR LF; an empty text writes nothing at all.
    m_debug.clear();
    WriteLog(0, L"%ls", L"\n");
    WriteLog(0, L"%ls", L"");
    ASSERT_EQ(m_debug.size(), 1u);
    EXPECT_EQ(Body(m_debug[0]), L"\n\r\n");
}

TEST_F(LoggerTest, LongTextIsCutTo1023CharactersWithLineEnd) {
    SetLogFilePath(LogPath());
    const std::wstring text(2000, L'x');
    LogLine(text);
    const std::wstring line = Gb18030ToWide(LogBytes());
    EXPECT_EQ(Body(line), std::wstring(1023, L'x') + L"\r\n");
}

TEST_F(LoggerTest, WithoutLogPathOnlyTheDebuggerGetsTheLine) {
    LogLine(L"nowhere");
    EXPECT_EQ(m_debug.size(), 1u);
    EXPECT_TRUE(std::filesystem::is_empty(m_dir.path()));
}

TEST_F(LoggerTest, MissingFolderLosesTheLineQuietly) {
    const std::wstring path = (m_dir / "no-such-folder" / "log.txt").wstring();
    EXPECT_TRUE(WriteLogEx(path, 7, true, false, L"%ls %d", L"value", 42));
    EXPECT_FALSE(std::filesystem::exists(m_dir / "no-such-folder"));
}

TEST_F(LoggerTest, NumberAndFormatArguments) {
    WriteLogEx(LogPath(), 12, true, false, L"%ls=%d", L"count", 3);
    const std::wstring line = Gb18030ToWide(LogBytes());
    EXPECT_TRUE(std::regex_match(line, std::wregex(L"\\[\\d{2}:\\d{2}:\\d{2}\\]\\[12\\]: count=3\r\n")))
        << WideToUtf8(line);
    EXPECT_TRUE(m_debug.empty());
}

TEST_F(LoggerTest, LinesFromManyThreadsNeverInterleave) {
    SetLogFilePath(LogPath());
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i)
                LogLine(std::wstring(50, static_cast<wchar_t>(L'a' + t)));
        });
    for (auto& thread : threads)
        thread.join();
    const std::wstring all = Gb18030ToWide(LogBytes());
    const std::wregex line(L"\\[\\d{2}:\\d{2}:\\d{2}\\]\\[0\\]: (a{50}|b{50}|c{50}|d{50})\r\n");
    size_t count = 0;
    for (auto it = std::wsregex_iterator(all.begin(), all.end(), line); it != std::wsregex_iterator(); ++it)
        ++count;
    EXPECT_EQ(count, 800u);
    EXPECT_EQ(all.size(), 800u * (15 + 50 + 2));
}

TEST_F(LoggerTest, LogFileMovedOrRemovedBetweenLinesIsCreatedAgain) {
    // The file stays open from line to line; every line must still be readable at once, and a file that was
    // moved or removed must come back at the next line instead of lines vanishing into the old one.
    SetLogFilePath(LogPath());
    LogLine(L"first");
    EXPECT_NE(LogBytes().find("first\r\n"), std::string::npos);
    std::filesystem::rename(m_dir / "log.txt", m_dir / "old.txt");
    LogLine(L"second");
    EXPECT_EQ(LogBytes().find("first"), std::string::npos);
    EXPECT_NE(LogBytes().find("second\r\n"), std::string::npos);
    std::filesystem::remove(m_dir / "log.txt");
    LogLine(L"third");
    EXPECT_EQ(LogBytes().find("second"), std::string::npos);
    EXPECT_NE(LogBytes().find("third\r\n"), std::string::npos);
    EXPECT_EQ(testsupport::ReadFile(m_dir / "old.txt").find("second"), std::string::npos);
}

TEST_F(LoggerTest, RunWritesWholeLinesUpToItsBoundThenSaysSoOnce) {
    constexpr uint64_t kBound = 1000;
    SetLogRunLimit(kBound);
    SetLogFilePath(LogPath());
    for (int i = 0; i < 100; ++i)
        LogLine(L"行" + std::to_wstring(i) + L" " + std::wstring(40, L'x'));
    const std::string bytes = LogBytes();
    const std::wstring text = Gb18030ToWide(bytes);
    std::vector<std::wstring> lines;
    for (size_t at = 0, end; (end = text.find(L"\r\n", at)) != std::wstring::npos; at = end + 2)
        lines.push_back(text.substr(at, end - at));
    ASSERT_GE(lines.size(), 2u);
    // The lines in order and whole, within the bound; then the one line about the bound.
    for (size_t i = 0; i + 1 < lines.size(); ++i)
        EXPECT_EQ(Body(lines[i]), L"行" + std::to_wstring(i) + L" " + std::wstring(40, L'x'));
    EXPECT_LE(bytes.size() - WideToGb18030(lines.back() + L"\r\n").size(), kBound);
    EXPECT_GT(bytes.size(), kBound - 60);
    EXPECT_NE(lines.back().find(L"上限 1000 字节"), std::wstring::npos) << WideToUtf8(lines.back());
    EXPECT_EQ(WideToGb18030(text), bytes);

    // Later lines reach the debugger only.
    m_debug.clear();
    LogLine(L"after the bound");
    EXPECT_EQ(LogBytes(), bytes);
    ASSERT_EQ(m_debug.size(), 1u);
    EXPECT_EQ(Body(m_debug[0]), L"after the bound\r\n");

    // A new bound counts from zero again.
    SetLogRunLimit(kLogRunLimit);
    LogLine(L"counted again");
    EXPECT_NE(Gb18030ToWide(LogBytes()).find(L"counted again"), std::wstring::npos);
}

TEST_F(LoggerTest, WholeInstallOfALargeClientFitsTheRunBound) {
    // A first install logs one line per file: 200,000 of them, each as long as a deep client path makes it, and
    // the lines after them (the failures, the game start) must all still reach the file.
    SetLogFilePath(LogPath());
    const std::wstring folder = L"/Resource3D/Effect/Textures/Characters/";
    constexpr int kFiles = 200000;
    for (int i = 0; i < kFiles; ++i)
        LogLine(L"文件 " + folder + std::to_wstring(i) + L".dds 更新成功!");
    LogLine(L"启动游戏");
    const std::string bytes = LogBytes();
    EXPECT_GT(bytes.size(), uint64_t{kFiles} * 60);
    EXPECT_EQ(bytes.find(WideToGb18030(L"日志已达上限")), std::string::npos);
    const std::string last = WideToGb18030(L"文件 " + folder + std::to_wstring(kFiles - 1) + L".dds 更新成功!\r\n");
    const size_t at = bytes.find(last);
    ASSERT_NE(at, std::string::npos);
    EXPECT_NE(bytes.find(WideToGb18030(L"启动游戏\r\n"), at), std::string::npos);
}

TEST_F(LoggerTest, ALogPathThatCannotBeWrittenIsLeftAloneAndSaidOnceWithItsCause) {
    // Whatever keeps the log file from being written, the writer neither blocks (FlushLog returns) nor writes
    // anything there, and the run says once per path, with the cause, that it goes on without that file.
    namespace fs = std::filesystem;
    const auto fifo = m_dir / "fifo.txt";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto folder = m_dir / "folder.txt";
    fs::create_directory(folder);
    const auto readOnlyFolder = m_dir / "read-only";
    fs::create_directory(readOnlyFolder);
    fs::permissions(readOnlyFolder, fs::perms::owner_read | fs::perms::owner_exec);
    const auto readOnlyFile = m_dir / "read-only.txt";
    testsupport::WriteFile(readOnlyFile, "kept");
    fs::permissions(readOnlyFile, fs::perms::owner_read);
    testsupport::WriteFile(m_dir / "plain", "kept");
    // Read-only modes do not stop root.
    const bool root = ::geteuid() == 0;
    const std::wstring notAFile = L"不是普通文件";
    const auto systemText = [](int error) { return Utf8ToWide(std::strerror(error)); };
    struct Case {
        const char* name;
        fs::path path;
        std::wstring cause;
        bool reader = false;   // a reader holds the pipe open
        bool saidAlready = false;
        bool skip = false;
    };
    const Case cases[] = {
        {"pipe without reader", fifo, notAFile + L": " + systemText(ENXIO)},
        {"pipe with a reader", fifo, notAFile, true, true},
        {"folder", folder, notAFile + L": " + systemText(EISDIR)},
        {"in a read-only folder", readOnlyFolder / "log.txt", systemText(EACCES), false, false, root},
        {"read-only file", readOnlyFile, systemText(EACCES), false, false, root},
        {"name too long", m_dir / std::string(300, 'n'), systemText(ENAMETOOLONG)},
        {"below a file", m_dir / "plain" / "log.txt", systemText(ENOTDIR)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.skip)
            continue;
        const int reader = c.reader ? ::open(c.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
        SetLogFilePath(c.path.wstring());
        m_debug.clear();
        for (int i = 0; i < 3; ++i)
            LogLine(L"line " + std::to_wstring(i));
        WriteLogEx(c.path.wstring(), 0, false, false, L"%ls", L"fresh file");
        FlushLog();
        const std::wstring said = L"日志: " + c.path.wstring() + L" 无法写入 (" + c.cause + L")";
        int refusals = 0;
        for (const std::wstring& line : m_debug)
            refusals += line.find(L"日志: ") != std::wstring::npos && line.find(L"无法写入") != std::wstring::npos;
        EXPECT_EQ(refusals, c.saidAlready ? 0 : 1);
        if (!c.saidAlready) {
            EXPECT_TRUE(std::any_of(m_debug.begin(), m_debug.end(),
                                    [&](const std::wstring& line) { return line.find(said) != std::wstring::npos; }))
                << "expected " << WideToUtf8(said);
        }
        if (reader >= 0) {
            char byte;
            EXPECT_EQ(::read(reader, &byte, 1), 0) << "nothing reached the pipe";
            ::close(reader);
        }
    }
    EXPECT_TRUE(fs::is_empty(folder));
    EXPECT_EQ(testsupport::ReadFile(readOnlyFile), "kept");
    fs::permissions(readOnlyFolder, fs::perms::owner_all);
    EXPECT_TRUE(fs::is_empty(readOnlyFolder));
    fs::permissions(readOnlyFile, fs::perms::owner_all);
}

TEST(LoggerTime, DateTimeHasWeekdayName) {
    const std::wstring text = FormatDateTime();
    EXPECT_TRUE(std::regex_match(text, std::wregex(L"\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2} 星期[天一二三四五六]")))
        << WideToUtf8(text);
}

} // namespace
