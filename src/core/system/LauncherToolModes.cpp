/*
 * Carries out two file jobs: replacing the MD5 text inside an XML file, and enciphering two joined
 * files into one output. Each reads its input with the limit kListFileLimit, works in memory and
 * writes at the end, so input that cannot be read leads to no write.
 */
#include "core/system/LauncherToolModes.h"

#include "core/files/FileUtil.h"
#include "core/text/MaskedTexts.h"
#include "core/files/PathUtil.h"
#include "core/system/SystemUtil.h"
#include "core/text/TextCipher.h"
#include "core/files/XmlFile.h"

#include <tinyxml.h>

void StampLauncherUpdateMd5(const std::wstring& xmlPath, const std::string& md5Text) {
    TiXmlDocument document;
    if (!LoadXmlFile(document, xmlPath, kListFileLimit)) {
        return;
    }
    TiXmlElement* root = document.FirstChildElement();
    TiXmlElement* launcher = root ? root->FirstChildElement("orvance") : nullptr;
    if (launcher == nullptr) {
        return;
    }
    if (TiXmlElement* md5 = launcher->FirstChildElement("md5")) {
        // Clear removes the old text first, otherwise the new one would be appended to it. The
        // document takes ownership of the linked node and deletes it.
        md5->Clear();
        md5->LinkEndChild(new TiXmlText(md5Text));
    }
    SaveXmlFile(document, xmlPath);
}

bool CipherFilesNamedByEnvironment(const std::wstring& pathA, const std::wstring& pathB) {
    std::string joined;
    for (const std::wstring& given : {pathA, pathB}) {
        if (given.empty()) {
            continue;
        }
        std::wstring path = given;
        GetFullPath(path, L"");
        std::string text;
        // The contents are joined in argument order with nothing between them; a file that cannot
        // be read is passed over and the other one is still used.
        if (ReadWholeFile(path, text, kListFileLimit)) {
            joined += text;
        }
    }
    const std::wstring folder = GetCurrentDir();
    if (joined.empty() || folder.empty()) {
        return true;
    }
    std::string enciphered;
    // The output is touched only after enciphering succeeded, so a failure leaves an earlier
    // output file in place.
    if (EncryptMarkedText(joined, enciphered)) {
        const std::wstring output = folder + L"/" + UnmaskWide(kMaskedCipherOutputName);
        WriteFileFromBuffer(output, enciphered.data(), enciphered.size());
    }
    return true;
}
