#pragma once
// Fixed texts that the program does not keep as plain strings. Each is stored masked: every byte of the text
// XOR a one-byte key of its own, plus one closing byte, so the stored length is the text's length + 1.
// Wide texts are stored as their GB18030 bytes. The contents are chosen once, in MaskedTexts.cpp; the cipher
// marker, RC4 key and DES pass phrase come from the build's resources/build-keys.ini.
#include <cstddef>
#include <string>

// The text's bytes: stored[i] XOR key for i < storedLength - 1. A stored length of 0 or 1 gives "".
std::string UnmaskString(const unsigned char* stored, size_t storedLength, unsigned char key);
// The same bytes read as GB18030.
std::wstring UnmaskWString(unsigned char key, const unsigned char* stored, size_t storedLength);

struct MaskedText {
    const unsigned char* stored;
    size_t storedLength;
    unsigned char key;
};

inline std::string Unmask(const MaskedText& text) {
    return UnmaskString(text.stored, text.storedLength, text.key);
}
inline std::wstring UnmaskWide(const MaskedText& text) {
    return UnmaskWString(text.key, text.stored, text.storedLength);
}

// The one mask shared by the cipher marker and the RC4 key (rebuilt by BuildMaskedString).
inline constexpr unsigned char kCipherMask = 0xA7;

// Text codecs and ciphers.
extern const MaskedText kMaskedCodecAlphabet;    // 64: alphabet of Encode64 and CBase64Ex
extern const MaskedText kMaskedReportAlphabet;   // 64: the game check's report codec alphabet
extern const MaskedText kMaskedCipherMarker;     // 3: marker of enciphered texts (key kCipherMask)
extern const MaskedText kMaskedCipherKey;        // 76: RC4 key of the marked text cipher (key kCipherMask)
extern const MaskedText kMaskedDesPassPhrase;    // 50: pass phrase of the DES chunk cipher
extern const MaskedText kMaskedContainerMarker;  // 4: tells an enciphered container from a plain text
extern const MaskedText kMaskedServerListMarker; // 4: a downloaded server list holding it is saved enciphered
extern const MaskedText kMaskedCipherOutputName; // 7: file the environment-named cipher mode writes
extern const MaskedText kMaskedRedirectMarker;   // 20: marks a downloaded redirect page (lower case)
extern const MaskedText kMaskedTokenSeparator;   // 3: separator of the request token's fields

// Command-line switches (wide; the 3-character ones are compared ignoring case on the first three characters).
extern const MaskedText kMaskedKeepFilesSwitch;    // 3
extern const MaskedText kMaskedSecondLaunchSwitch; // 3
extern const MaskedText kMaskedThirdLaunchSwitch;  // 3
extern const MaskedText kMaskedRegisterWndSwitch;  // 3
extern const MaskedText kMaskedResumeSwitch;       // 3
extern const MaskedText kMaskedReplaceSwitch;      // 3
extern const MaskedText kMaskedCleanupSwitch;      // 3
extern const MaskedText kMaskedLoginCommandSwitch; // 9: also the name of the login-command variable
extern const MaskedText kMaskedMd5StampSwitch;     // 6

// Environment variable names (wide).
extern const MaskedText kMaskedEnvSvrListRefreshDir; // 16
extern const MaskedText kMaskedEnvConvertFileA;      // 10
extern const MaskedText kMaskedEnvConvertFileB;      // 11
extern const MaskedText kMaskedEnvDownloadTimeout;   // 9
extern const MaskedText kMaskedEnvReserved1;         // 12: read, value unused
extern const MaskedText kMaskedEnvReserved2;         // 13: read, value unused
extern const MaskedText kMaskedEnvReserved3;         // 12: read, value unused

// Registry key paths and value names (wide, under HKEY_CURRENT_USER).
extern const MaskedText kMaskedUserValuesKeyPath;    // 35: key of IsUserRegistryValueEmpty
extern const MaskedText kMaskedMachineGuidKeyPath;   // 35: key of the machine GUID
extern const MaskedText kMaskedMachineGuidValueName; // 8: value of the machine GUID

// Machine identity.
extern const MaskedText kMaskedNoAddressMac;     // 17: an adapter address that counts as none
extern const MaskedText kMaskedAdapterFragmentA; // 8: adapter name fragment preferred for the address
extern const MaskedText kMaskedAdapterFragmentB; // 5: second such fragment
extern const MaskedText kMaskedHiddenHosts[3];   // 15, 16, 16: hosts resolved into the identity

// Network services.
extern const MaskedText kMaskedDnsServers[6];      // 15, 15, 7, 7, 14, 14: public DNS servers of the resolver
extern const MaskedText kMaskedAddressServices[3]; // public-address services, reply forms 0, 1 and 2
extern const MaskedText kMaskedUserAgent;          // 13: identification text of the download engine

// Area list (GB18030 bytes).
extern const MaskedText kMaskedAreaCityJoiner;   // 2
extern const MaskedText kMaskedAreaRegionJoiner; // 2
extern const MaskedText kMaskedAreaSecondIsp;    // 6
extern const MaskedText kMaskedAreaDefaultKey;   // 4
extern const MaskedText kMaskedAreaGroupHolder;  // 8: list-group placeholder in area URLs

// Windows and installer.
extern const MaskedText kMaskedIntroUrlFilter;    // 6: introduction URLs holding it (upper case) are not loaded
extern const MaskedText kMaskedQuitNotice;        // 52 GB18030 bytes: notice shown before a forced quit
extern const MaskedText kMaskedInstallSkipMarker; // 11: settings holding it count as installed
