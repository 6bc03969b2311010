#include "update/RequestToken.h"

#include "core/system/MachineIdentity.h"
#include "core/text/MaskedTexts.h"
#include "core/text/StringUtil.h"
#include "core/text/TextCipher.h"
#include "net/HttpClientOptions.h"

std::string BuildPlainRequestToken() {
    const std::string separator = Unmask(kMaskedTokenSeparator);
    const MachineIdentityRecord machine = GetMachineIdentity();
    std::string token;
    token += machine.MacText + separator;
    token += machine.DiskSerial + separator;
    token += machine.CpuSignature + separator;
    token += machine.MachineGuid + separator;
    token += GetOsVersionCodeText() + "-v" + FormatZeroAsText() + FormatZeroAsText() + "-" + FormatZeroAsText() + "-";
    return token;
}

void DecorateDownloadUrl(std::string& url) {
    if (url.empty())
        return;
    std::string enciphered;
    if (!EncryptMarkedText(BuildPlainRequestToken(), enciphered) || enciphered.size() < 4)
        return;
    std::string parameter = "&QZFlag=" + enciphered.substr(4);
    StrReplaceAllRepeat(parameter, "+", "_");
    url += parameter;
}
