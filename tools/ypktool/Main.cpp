// ypktool: makes the enciphered texts the launcher reads, with the cipher values of this build.
//
//   ypktool container [--header=Y | --header=[]] <output> <input>...
//       enciphers the joined inputs into a container ("YPK1..."), optionally behind a length header
//   ypktool attach <launcher> <output> <document>...
//       copies the launcher and attaches the enciphered joined documents after its program image; data that an
//       earlier attach left behind the image is replaced
//
// A settings document is a CUpdateSetting settings file followed by the configuration (the default server list).
#include "core/files/FileUtil.h"
#include "core/files/ImageOverlay.h"
#include "core/text/MaskedTexts.h"
#include "core/text/TextCipher.h"
#include "core/text/TextConv.h"

#include <fmt/format.h>

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

int Usage() {
    std::fputs("usage: ypktool container [--header=Y|--header=[]] <output> <input>...\n"
               "       ypktool attach <launcher> <output> <document>...\n",
               stderr);
    return 2;
}

// A launcher built with debug information is some hundred megabytes.
constexpr size_t kProgramFileLimit = size_t{1} << 30;

int Fail(const std::string& message) {
    std::fprintf(stderr, "ypktool: %s\n", message.c_str());
    return 1;
}

// The joined contents of the files; false (with a message) when one cannot be read.
bool JoinFiles(const std::vector<std::string>& paths, std::string& joined) {
    for (const std::string& path : paths) {
        std::string text;
        if (!ReadWholeFile(Utf8ToWide(path), text, kListFileLimit)) {
            Fail("cannot read " + path + " (missing or empty)");
            return false;
        }
        joined += text;
    }
    return true;
}

bool Encipher(const std::string& text, std::string& container) {
    if (!EncryptMarkedText(text, container) || container.rfind(Unmask(kMaskedContainerMarker), 0) != 0) {
        // A build whose cipher marker is not "YPK" makes texts that no container reader takes.
        Fail("this build's cipher does not make containers (the cipher marker must be YPK)");
        return false;
    }
    return true;
}

int MakeContainer(std::vector<std::string> args) {
    std::string header;
    if (!args.empty() && args[0].rfind("--header=", 0) == 0) {
        header = args[0].substr(9);
        if (header != "Y" && header != "[]") {
            return Usage();
        }
        args.erase(args.begin());
    }
    if (args.size() < 2) {
        return Usage();
    }
    std::string text;
    std::string container;
    if (!JoinFiles({args.begin() + 1, args.end()}, text) || !Encipher(text, container)) {
        return 1;
    }
    if (header == "Y") {
        container = fmt::format("Y{:08X}Y", container.size()) + container;
    } else if (header == "[]") {
        container = fmt::format("[{:08X}]", container.size()) + container;
    }
    if (!WriteStringToFile(Utf8ToWide(args[0]), container)) {
        return Fail("cannot write " + args[0]);
    }
    return 0;
}

int Attach(const std::vector<std::string>& args) {
    if (args.size() < 3) {
        return Usage();
    }
    const std::wstring launcher = Utf8ToWide(args[0]);
    const int64_t imageEnd = GetImageOverlayOffset(launcher);
    if (imageEnd <= 0) {
        return Fail(args[0] + " is not a readable program file");
    }
    std::string text;
    std::string container;
    if (!JoinFiles({args.begin() + 2, args.end()}, text) || !Encipher(text, container)) {
        return 1;
    }
    std::string program = ReadFileToString(launcher, kProgramFileLimit);
    if (program.size() < static_cast<size_t>(imageEnd)) {
        return Fail("cannot read " + args[0]);
    }
    // The reader takes the text up to two bytes before the first NUL.
    program.resize(static_cast<size_t>(imageEnd));
    program += container;
    program += std::string("\r\n\0", 3);
    const std::wstring output = Utf8ToWide(args[1]);
    if (!WriteStringToFile(output, program)) {
        return Fail("cannot write " + args[1]);
    }
    struct stat info {};
    if (stat(args[0].c_str(), &info) == 0) {
        chmod(args[1].c_str(), info.st_mode & 07777);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        return Usage();
    }
    const std::string mode = argv[1];
    const std::vector<std::string> args(argv + 2, argv + argc);
    if (mode == "container") {
        return MakeContainer(args);
    }
    if (mode == "attach") {
        return Attach(args);
    }
    return Usage();
}
