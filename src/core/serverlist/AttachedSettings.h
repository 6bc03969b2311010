#pragma once
// The settings document attached to a launcher file: enciphered, appended after the program image or, for the
// running program when nothing is appended, compiled in as the resource "ypk.txt" of type "TXT". Deciphered it
// holds two XML documents, each ending in "</root>": the settings (a CUpdateSetting file, with its "<global>"
// element) and the configuration (the built-in default server list), either of which may come first; the
// configuration may also be enciphered on its own in front of the settings.
#include <memory>
#include <string>

class CUpdateSetting;

// The attached document as read from a program file: enciphered as a whole, or the two XML texts themselves.
using AttachedSettingsDocument = std::string;

// Deciphers one document text when it is a container and splits it into the settings and the configuration
// text. True when a settings text was found; false, with both outputs untouched, otherwise.
bool ExtractGlobalXml(std::string& outSettings, std::string& outConfig, const AttachedSettingsDocument& text);

// Reads the attached document of a program file: its appended data, or, for the running program only, its
// resource. Both outputs are emptied first; true when a settings text was found.
bool LoadYpkResource(const std::wstring& programPath, std::string& outSettings, std::string& outConfig);

// The settings attached to a program file, loaded over CUpdateSetting's defaults; null when the file carries
// none that load.
std::unique_ptr<CUpdateSetting> LoadUpdateSettingOf(const std::wstring& programPath);
// m_strShortCutName and m_strOemSvrlstUrl of a program file's settings; empty when it has none.
std::string GetShortcutNameOf(const std::wstring& programPath);
std::string GetOemSvrlstUrlOf(const std::wstring& programPath);
// True when either file gives an empty shortcut name or both give the same bytes.
bool IsSameShortcutName(const std::wstring& programPathA, const std::wstring& programPathB);

// The application object's AttachedSettingsText and AttachedConfigText: the two texts of the running program's
// own attached document. The start-up sets them once; both stay empty until then and either may stay empty.
// Any thread; a reader gets a copy.
std::string AttachedSettingsText();
std::string AttachedConfigText();
void SetAttachedTexts(std::string settingsText, std::string configText);
