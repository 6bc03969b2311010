#pragma once
// The web login: the login command a page hands over through WebLogin, the start button's web login through the
// pop-up web dialog, and the hosts whose pages may use the script bridge at all.
#include "platform/gui/window/Wnd.h"

#include <optional>
#include <string>

struct LauncherConfig;

// "AutoLogin user=<user> tock=<token>" from a page's UTF-8 texts; nothing when either value holds a blank, a
// quote, a control character or '=', or is not UTF-8: the command travels in the game's command line, where such a
// character would split it or add a value of its own.
std::optional<std::wstring> MakeWebLoginCommand(const std::string& user, const std::string& token);

// Makes the page's login the process's login command (the one the game is started with). False when a value is
// refused: logged without the values, and the login command stays as it was.
bool AcceptWebLogin(const std::string& user, const std::string& token);

// The web login before a game start: when `loginUrl` is set and the login command does not log in by itself
// ("AutoLogin"), runs the pop-up web dialog on it over `parent`. True when the start may go on: no web login was
// needed, or the page logged in.
bool RunWebLoginBeforeStart(CWnd* parent, const std::string& loginUrl);

// Replaces the hosts whose pages get `window.external` with those of the pages the server list opens in the
// pop-up web dialog (web login, payment, registration, password and customer-service pages). A host named by an
// http address may serve its pages over http; any other only over https.
void AllowOperatorPageHosts(const LauncherConfig& config);
