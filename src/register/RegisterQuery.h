#pragma once
// The query texts of the three registration requests (GB18030 bytes, before they are enciphered).
#include <string>

// What the player typed into the registration form.
struct RegisterFields {
    std::wstring account;
    std::wstring password;
    std::wstring confirmation;
    std::wstring question;
    std::wstring answer;
    std::wstring trueName;
    std::wstring idCard;
    std::wstring email;
    std::wstring phone;
};

// "mod=register&regtype=1&UserName=...&subpackageid=...": every field and the MAC text (GB18030) URL-encoded with
// UrlEncodeGb18030; gid and subpackage id inserted as they are.
std::string BuildRegisterQuery(const RegisterFields& fields, const std::string& gid, const std::string& macText,
                               const std::string& subpackageId);
// "act=check2&username=" + the account name's bytes as they are.
std::string BuildNameCheckQuery(const std::string& account);
// "OpenType=3&gid=...&mac=...&subpackageid=...", the values as they are; an empty subpackage id is sent as "0".
std::string BuildOpenNoticeQuery(const std::string& gid, const std::string& macText, const std::string& subpackageId);
