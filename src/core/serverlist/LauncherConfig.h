#pragma once
// The site and launcher options of a server list: one text per child element of its "config" element (named
// alike), plus the instance limit read as a number. All empty (0) until a list is parsed into them.
#include <string>

struct LauncherConfig {
    std::string groupid;
    std::string agentid;
    std::string localdir;
    std::string officialupinfo;
    std::string updateserver;
    std::string resourcedir;     // "\name\"; "\resource2\" when the list gives none
    std::string resourcedirname; // "name" in lower case; "resource2" when the list gives none
    int runcountlimit = 0;       // game instances allowed per server; 0 means no limit
    std::string miniclientzip;
    std::string introurl;
    std::string miniclient;
    std::string miniclient2;
    std::string mainurl;
    std::string paymoney;
    std::string contactus;
    std::string register_; // element "register" ("register" is a C++ keyword)
    std::string changepasswd;
    std::string findpasswd;
    std::string downloadurl;
    std::string wndpaymoney;
    std::string wndcontactus;
    std::string wndregister;
    std::string wndchangepasswd;
    std::string wndfindpasswd;
    std::string helpurl;
    std::string needidno;
    std::string usewndregister;
    std::string cloudgatelist; // filled from "usewndregister" too
    std::string userresourceid;
    std::string bbsurl;
    std::string complainturl;
    std::string chongzhitip;
    std::string guanwangtip;
    std::string luntantip;
    std::string bangzhutip;
    std::string leftnavurl;
    std::string leftnavurlparam;
    std::string screensize;
    std::string availablescreensize;
    std::string oemid;
    std::string lognurl;
    std::string showrecent;
    std::string recordupdownloadurl;
    std::string bindsubpackgeurl;
    std::string datatrackurl;
    std::string crashstackurl;
    std::string wechaturl;
    std::string gameclientapi;
};

// True when the loaded launcher settings name a sub-package: m_TID or m_SubPackageId reads as 1 or more.
// False when no settings are loaded.
bool IsSubPackageClient();
