/*
 * Builds the request queries by plain concatenation, with parameter names and order fixed in the
 * literals. Only BuildRegisterQuery encodes values; the other two insert theirs unchanged, so an
 * '&' in an argument reaches the query as a separator.
 */
#include "register/RegisterQuery.h"

#include "core/text/TextConv.h"
#include "register/RegisterText.h"

std::string BuildRegisterQuery(const RegisterFields& fields, const std::string& gid, const std::string& macText,
                               const std::string& subpackageId) {
    // The MAC text arrives as GB18030 bytes and is widened first, because the encoder takes wide
    // text.
    return "mod=register&regtype=1&UserName=" + UrlEncodeGb18030(fields.account) +
           "&Password=" + UrlEncodeGb18030(fields.password) + "&Password2=" + UrlEncodeGb18030(fields.confirmation) +
           "&gid=" + gid + "&Question=" + UrlEncodeGb18030(fields.question) +
           "&Answer=" + UrlEncodeGb18030(fields.answer) + "&truename=" + UrlEncodeGb18030(fields.trueName) +
           "&idcardnumber=" + UrlEncodeGb18030(fields.idCard) + "&SafeEmail=" + UrlEncodeGb18030(fields.email) +
           "&SafeMobile=" + UrlEncodeGb18030(fields.phone) + "&mac=" + UrlEncodeGb18030(Gb18030ToWide(macText)) +
           "&subpackageid=" + subpackageId;
}

std::string BuildNameCheckQuery(const std::string& account) {
    return "act=check2&username=" + account;
}

std::string BuildOpenNoticeQuery(const std::string& gid, const std::string& macText, const std::string& subpackageId) {
    // The parentheses are needed because + binds tighter than the conditional operator.
    return "OpenType=3&gid=" + gid + "&mac=" + macText + "&subpackageid=" + (subpackageId.empty() ? "0" : subpackageId);
}
