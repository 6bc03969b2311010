#include "core/serverlist/AttachedSettings.h"

#include "core/files/ImageOverlay.h"
#include "core/files/ModulePath.h"
#include "core/files/ResourceBytes.h"
#include "core/serverlist/YpkContainer.h"
#include "core/settings/UpdateSetting.h"
#include "core/system/LockedValue.h"
#include "core/text/StringUtil.h"
#include "core/text/TextConv.h"

#include <string_view>
#include <sys/stat.h>
#include <utility>

namespace {

constexpr std::string_view kRootEnd = "</root>";

// The settings text and the configuration text, set together.
LockedValue<std::pair<std::string, std::string>> g_attachedTexts;

// Whether the path names the running program's own file (the same file, whatever path leads to it).
bool IsRunningProgram(const std::wstring& path) {
    struct stat given {};
    struct stat self {};
    const std::wstring& selfPath = GetModulePath();
    return !selfPath.empty() && stat(WideToUtf8(path).c_str(), &given) == 0 &&
           stat(WideToUtf8(selfPath).c_str(), &self) == 0 && given.st_dev == self.st_dev && given.st_ino == self.st_ino;
}

// The configuration text of the split: leading white space dropped and deciphered when it is enciphered.
std::string ConfigPart(std::string config) {
    StrTrimLeft(config, " \t\r\n\v\f");
    std::string trimmed = config;
    StrTrimRight(trimmed, " \t\r\n\v\f");
    std::string plain;
    if (DecipherYpkPayload(trimmed, plain)) {
        return plain;
    }
    return config;
}

} // namespace

bool ExtractGlobalXml(std::string& outSettings, std::string& outConfig, const AttachedSettingsDocument& input) {
    std::string text;
    if (!DecodeYpkText(input, text, false)) {
        text = input;
    }
    const size_t rootEnd = text.find(kRootEnd);
    if (text.size() < kRootEnd.size() || rootEnd == std::string::npos) {
        return false;
    }
    const size_t behind = rootEnd + kRootEnd.size();

    if (text.find(kRootEnd, behind) != std::string::npos) {
        // Two documents: the one that carries "<global>" is the settings.
        if (text.find("<global>", behind) != std::string::npos) {
            outConfig = text.substr(0, behind);
            outSettings = text.substr(behind);
        } else {
            outSettings = text.substr(0, behind);
            outConfig = text.substr(behind);
        }
        return !outSettings.empty();
    }

    const int64_t marker = FindCipherMarker(text);
    if (marker < 0) {
        outSettings = text.substr(0, behind);
        outConfig.clear();
    } else if (static_cast<size_t>(marker) >= rootEnd) {
        outSettings = text.substr(0, behind);
        outConfig = ConfigPart(text.substr(behind));
    } else {
        // The configuration is enciphered on its own in front of the settings document, whose declaration
        // follows it. A declaration only in front of the enciphered part leaves no settings document.
        const size_t declaration = text.rfind("<?xml");
        if (declaration == std::string::npos || declaration < static_cast<size_t>(marker)) {
            return false;
        }
        outConfig = ConfigPart(text.substr(marker, declaration - marker));
        outSettings = text.substr(declaration);
    }
    return !outSettings.empty();
}

bool LoadYpkResource(const std::wstring& programPath, std::string& outSettings, std::string& outConfig) {
    outSettings.clear();
    outConfig.clear();
    struct stat info {};
    if (programPath.empty() || stat(WideToUtf8(programPath).c_str(), &info) != 0) {
        return false;
    }
    std::string appended;
    if (ReadPeOverlay(programPath, appended)) {
        // The attaching tool ends the document with CR LF and a NUL; anything behind the NUL is not ours.
        const size_t nul = appended.find('\0');
        if (nul != std::string::npos) {
            appended.resize(nul < 2 ? 0 : nul - 2);
        }
        if (ExtractGlobalXml(outSettings, outConfig, appended)) {
            return true;
        }
    }
    // The compiled-in resource belongs to the running program only; another launcher file's own resource
    // cannot be read from here, so it is never answered with the running program's settings.
    if (!IsRunningProgram(programPath)) {
        return false;
    }
    return ExtractGlobalXml(outSettings, outConfig, LoadResourceBytes(L"ypk.txt", L"TXT"));
}

std::unique_ptr<CUpdateSetting> LoadUpdateSettingOf(const std::wstring& programPath) {
    std::string settingsText;
    std::string configText;
    if (!LoadYpkResource(programPath, settingsText, configText)) {
        return nullptr;
    }
    auto settings = std::make_unique<CUpdateSetting>();
    if (!settings->m_ClassInfo.LoadValueFromText(settingsText, 1)) {
        return nullptr;
    }
    return settings;
}

std::string GetShortcutNameOf(const std::wstring& programPath) {
    const std::unique_ptr<CUpdateSetting> settings = LoadUpdateSettingOf(programPath);
    return settings ? settings->m_strShortCutName : std::string();
}

std::string GetOemSvrlstUrlOf(const std::wstring& programPath) {
    const std::unique_ptr<CUpdateSetting> settings = LoadUpdateSettingOf(programPath);
    return settings ? settings->m_strOemSvrlstUrl : std::string();
}

bool IsSameShortcutName(const std::wstring& programPathA, const std::wstring& programPathB) {
    const std::string nameA = GetShortcutNameOf(programPathA);
    const std::string nameB = GetShortcutNameOf(programPathB);
    return nameA.empty() || nameB.empty() || nameA == nameB;
}

std::string AttachedSettingsText() {
    return g_attachedTexts.Get().first;
}

std::string AttachedConfigText() {
    return g_attachedTexts.Get().second;
}

void SetAttachedTexts(std::string settingsText, std::string configText) {
    g_attachedTexts.Set({std::move(settingsText), std::move(configText)});
}
