#pragma once
// The pages the launcher's web views show without loading anything: one when a page is not found, one while a
// page is loading. Both are GB18030 HTML texts, built once by the static initialisation and never changed.
#include <string>

// Names the web view records for the built-in page it shows, by content mode: 0 "Html_404", 1 "Html_loading",
// 2 "Html_other".
extern const std::string g_BuiltInPageNames[3];
// The page-not-found page: a grey page (#505050) titled "对不起！您访问的页面不存在".
extern const std::string g_strHtml404;
// The loading page: a centred animated image (50 x 54 pixels, embedded as a data URI) above "正在打开,请稍候......".
extern const std::string g_strHtmlLoading;
