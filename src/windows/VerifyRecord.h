#pragma once
// The launcher password check and its record "Verify.dat" in the program folder. When the settings name a
// password service and a key, every downloaded server list first asks whether this launcher was once verified
// for the current key; if not, the password dialog asks the player. The record is a JSON object with one
// member per launcher program name (lower-cased, without extension) whose value is the MD5 of the lower-cased
// key. It only proves that a launcher of that name in this folder once passed, on whatever machine.
#include "platform/gui/window/Wnd.h"

#include <json/value.h>

#include <string>

// The member name of a launcher program: its file name without folder and extension, lower-cased, in UTF-8.
std::string VerifyRecordMember(const std::wstring& launcherPath);
// The value stored for a key: Md5HexUpper of the key, lower-cased first.
std::string VerifyRecordValue(const std::string& secretKey);

// The record file of a program folder.
std::wstring VerifyRecordPath(const std::wstring& programFolder);
// Reads and parses the record; false when the file is missing, empty or not JSON.
bool ReadVerifyRecord(const std::wstring& path, Json::Value& record);
// Sets one member of the record and writes it back, under a lock file beside it so that two launchers that
// store at once keep both members; the file is replaced whole, so a crash keeps the old record. A record that
// is unreadable or not an object is replaced by a fresh object. False when the file could not be written.
bool StoreVerifyRecord(const std::wstring& path, const std::string& member, const std::string& value);
// Writes the record's styled text over the file (replaced whole); false, with a log line, when it fails.
bool WriteVerifyRecord(const std::wstring& path, const Json::Value& record);

// True when the launcher may show its servers: no service or no key configured, a matching record, or a
// password the service accepted in the dialog (the record is then stored). Runs the dialog through the
// runPasswordDialog seam over `parent`. UI thread.
bool CheckLauncherPassword(CWnd* parent);
