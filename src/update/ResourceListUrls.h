#pragma once
// The mirror-list texts of the lists a content phase downloads, built from the lists and values it starts
// from. Each result is one piece per usable entry, each ending in ';' (empty: no usable entry). Entries are the
// ';'-separated parts of a list text, empty ones included.
#include <string>

// Per update-information address: its folder + "/full.txt" (an empty entry still gives "/full.txt;").
std::string BuildVersionFileUrlsFrom(const std::string& updateInfoList);
// Per non-empty update-information address: its folder, the folder the changed client files lie under.
std::string BuildClientFileBaseUrlsFrom(const std::string& updateInfoList);
// Per resource server of `miniclient`: "<server>/UserResource/<id>/filelist.txt", the id being the server's
// user resource id unless it is empty, "0" or "-1", else the configuration's.
std::string BuildAgentResourceListUrlsFrom(const std::string& miniclient, const std::string& configUserResourceId,
                                           const std::string& serverUserResourceId);
// Per changed-file base address: "<base>/<area id>/filelist.txt".
std::string BuildExtraResourceListUrlsFrom(const std::string& diffBaseList, const std::string& areaId);
