// patchtool: makes what an operator publishes for the content update.
//   patchtool verlist <folder> <list>                    version list of a folder
//   patchtool pack [options] <folder> <out.pz>           package of a folder tree, with delete lines
//   patchtool pack-file [options] <file> <out.pz>        single-file package
//   patchtool fz [--level N] <file> <out.fz>             zlib stream of one file
//   patchtool dz <folder> <out.dz>                       zip archive of a folder
// Options: --method 10|20 (raw DEFLATE or LZMA, default 20), --level 0-9 (default 5),
//          --delete <path> (pack only, repeatable; "/dir/" with a trailing '/' removes a folder tree).
#include "patch/DiffFileWriters.h"
#include "patch/PatchPackWriter.h"
#include "patch/VersionListWriter.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

int Usage() {
    std::fputs("usage: patchtool verlist <folder> <list>\n"
               "       patchtool pack [--method 10|20] [--level N] [--delete path]... <folder> <out.pz>\n"
               "       patchtool pack-file [--method 10|20] [--level N] <file> <out.pz>\n"
               "       patchtool fz [--level N] <file> <out.fz>\n"
               "       patchtool dz <folder> <out.dz>\n",
               stderr);
    return 2;
}

struct Arguments {
    PackOptions options;
    std::vector<std::string> deletes;
    std::vector<std::string> positional;
};

bool ParseArguments(int argc, char** argv, Arguments& out) {
    out.options.method = PackMethod::Lzma;
    for (int i = 2; i < argc; ++i) {
        const std::string argument = argv[i];
        const bool hasValue = i + 1 < argc;
        if (argument == "--method" && hasValue) {
            const std::string method = argv[++i];
            if (method != "10" && method != "20")
                return false;
            out.options.method = method == "20" ? PackMethod::Lzma : PackMethod::Deflate;
        } else if (argument == "--level" && hasValue) {
            out.options.level = std::atoi(argv[++i]);
            if (out.options.level < 0 || out.options.level > 9)
                return false;
        } else if (argument == "--delete" && hasValue) {
            out.deletes.push_back(argv[++i]);
        } else if (argument.rfind("--", 0) == 0) {
            return false;
        } else {
            out.positional.push_back(argument);
        }
    }
    return out.positional.size() == 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return Usage();
    const std::string command = argv[1];
    Arguments arguments;
    if (!ParseArguments(argc, argv, arguments))
        return Usage();
    const std::string& first = arguments.positional[0];
    const std::string& second = arguments.positional[1];
    std::string error;
    bool ok = false;
    if (command == "verlist")
        ok = WriteVersionList(first, second, error);
    else if (command == "pack")
        ok = PackFolder(first, arguments.deletes, arguments.options, second, error);
    else if (command == "pack-file")
        ok = PackSingleFile(first, arguments.options, second, error);
    else if (command == "fz")
        ok = WriteFzFile(first, second, arguments.options.level, error);
    else if (command == "dz")
        ok = WriteDzFile(first, second, error);
    else
        return Usage();
    if (!ok) {
        std::fprintf(stderr, "patchtool: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
