/*
 * Extends a download address in place with one query parameter that holds the enciphered machine
 * identifiers and OS version text.
 */
#include "update/RequestToken.h"

#include "core/system/MachineIdentity.h"
#include "core/text/MaskedTexts.h"
#include "core/text/StringUtil.h"
#include "core/text/TextCipher.h"
#include "net/HttpClientOptions.h"

void DecorateDownloadUrl(std::string& url) {
    if (url.empty())
        return;
    const std::string separator = Unmask(kMaskedTokenSeparator);
    const std::string token = MachineIdentity.MacText + separator + MachineIdentity.DiskSerial + separator +
                              MachineIdentity.CpuSignature + separator + MachineIdentity.MachineGuid + separator +
                              GetOsVersionCodeText() + "-v" + FormatZeroAsText() + FormatZeroAsText() + "-" +
                              FormatZeroAsText() + "-";
    std::string enciphered;
    // When enciphering fails the address stays undecorated and usable; the size test keeps
    // substr(4) within the text.
    if (!EncryptMarkedText(token, enciphered) || enciphered.size() < 4)
        return;
    std::string parameter = "&QZFlag=" + enciphered.substr(4);
    // Servers commonly read '+' in a query as a space, so '_' stands in for it.
    StrReplaceAllRepeat(parameter, "+", "_");
    url += parameter;
}
