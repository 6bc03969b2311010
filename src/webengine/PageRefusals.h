#pragma once
// What one page was refused (calls of an object the launcher did not give it, navigations to addresses that are
// not web addresses), logged once per page with a count: the first refusal at once, the number of them all when
// the page ends. A page that repeats a refused call in a loop costs the log two lines, not one per call.
#include <cstdint>
#include <string>

namespace webengine {

class PageRefusals {
public:
    // Counts one refusal on `page`; the page's first is logged as `what`.
    void Refused(const std::string& page, const std::wstring& what);
    // Logs the count when the page had more than one refusal, and starts over for the next page.
    void PageEnded();

private:
    std::string m_page;
    uint64_t m_count = 0;
};

} // namespace webengine
