/*
 * Refused writes a log line only while the count is zero, so PageEnded has to run between two
 * pages, or the second one's refusals are added to the first one's.
 */
#include "webengine/PageRefusals.h"

#include "core/text/Logger.h"
#include "core/text/TextConv.h"

namespace webengine {

void PageRefusals::Refused(const std::string& page, const std::wstring& what) {
    if (m_count++ == 0) {
        m_page = page;
        LogLine(L"web engine: " + what + L" on the page " + Utf8ToWide(page) +
                L" (refused; further refusals of this page are counted)");
    }
}

void PageRefusals::PageEnded() {
    // A single refusal is already in the log in full.
    if (m_count > 1)
        LogLine(L"web engine: the page " + Utf8ToWide(m_page) + L" was refused " + std::to_wstring(m_count) +
                L" times in all");
    m_count = 0;
    m_page.clear();
}

} // namespace webengine
