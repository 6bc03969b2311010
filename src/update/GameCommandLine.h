#pragma once
// The game client's command line. Each value becomes exactly one argument, whatever it holds, so a value from
// the server list, a web page or an earlier run can never add or change arguments of its own. The arguments go
// to the game as a vector; the text form (Windows quoting rules) is only for a start that takes one text.
#include <string>
#include <vector>

struct GameCommandLineValues {
    std::wstring loginCommand;   // handed over by a switch or an earlier run; may be empty
    std::string clientname;      // server record, GB18030
    std::string oemid;           // server-list options, GB18030
    std::string usewndregister;  // server-list options: set and not "0" adds the launcher path
    std::wstring launcherPath;   // the launcher's full path
    std::string tid;             // launcher settings, GB18030
    std::string subPackageId;    // launcher settings, GB18030
    std::string testFlag;        // server record `t`: "1" marks a test server
};

// The arguments in order: login command and "server_name=<clientname>" (only with a login command),
// "plat=<oemid>" (when set), "Korvel=<launcher path>" (when usewndregister asks for it), "tid=<tid>" (when set),
// "subpackageid=<id or 0>", "testserver=<true|false>". False, with a logged error naming the value (never the
// login command's text) and `args` untouched, when a value holds a control character: such a value cannot
// travel in a command line with its meaning kept.
bool BuildGameArguments(const GameCommandLineValues& values, std::vector<std::wstring>& args);

// One argument quoted by the Windows rules, so that SplitCommandLine gives it back unchanged: left alone when
// it is not empty and holds no blank, tab or double quote; otherwise between double quotes, with a quote and
// the backslashes before a quote (or before the closing quote) escaped.
std::wstring QuoteWindowsArgument(const std::wstring& argument);
// The arguments quoted and joined by single blanks.
std::wstring JoinWindowsCommandLine(const std::vector<std::wstring>& args);
