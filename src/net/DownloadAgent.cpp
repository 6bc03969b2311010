#include "net/DownloadAgent.h"

#include "core/text/Logger.h"
#include "net/HttpDownloadMgr.h"

#include <map>
#include <mutex>

namespace {

// Transfers in flight, by ticket. An event is delivered under the lock, so an agent that detaches (a queue
// stopping or going away) waits for a delivery in progress and receives none afterwards. The lock may be taken
// again by the delivering thread: the queue's callbacks run there and may start the next transfer.
std::recursive_mutex g_ticketLock;
std::map<intptr_t, DownloadAgent*> g_tickets;
intptr_t g_nextTicket = 1;

} // namespace

DownloadAgent::~DownloadAgent() {
    Detach();
}

void DownloadAgent::Detach() {
    std::lock_guard guard(g_ticketLock);
    if (m_ticket != 0)
        g_tickets.erase(m_ticket);
    m_ticket = 0;
}

void DownloadAgent::Reset() {
    Detach();
    MarkIdle();
}

void DownloadAgent::MarkIdle() {
    busy = 0;
    sizeKnown = false;
    fileSize = 0;
    m_received = 0;
}

void DownloadAgent::CancelTransfer() {
    intptr_t ticket;
    {
        std::lock_guard guard(g_ticketLock);
        ticket = m_ticket;
    }
    if (ticket != 0)
        GetHttpDownloadMgr().CancelTasksOf(&DownloadAgent::EngineCallback, ticket);
}

void DownloadAgent::Cancel() {
    CancelTransfer();
    Reset();
}

bool DownloadAgent::Download(const std::string& newUrl, const std::wstring& targetPath, int64_t maxBytes,
                             bool hashBody) {
    Detach();
    sizeKnown = false;
    fileSize = 0;
    m_received = 0;
    // Busy before the engine has the task: its first events may arrive before the call returns.
    busy = 1;
    intptr_t ticket;
    {
        std::lock_guard guard(g_ticketLock);
        ticket = g_nextTicket++;
        g_tickets[ticket] = this;
        m_ticket = ticket;
    }
    if (GetHttpDownloadMgr().DownloadFileAsync(newUrl.c_str(), targetPath.c_str(), &DownloadAgent::EngineCallback,
                                               ticket, maxBytes, hashBody) != 0) {
        LogLine(L"DownloadAgent::Download End");
        Reset();
        return false;
    }
    return true;
}

int64_t DownloadAgent::GetReceivedBytes() const {
    return sizeKnown ? m_received.load() : 0;
}

int DownloadAgent::EngineCallback(intptr_t userValue, int kind, int code, DownloadTaskRecord* task, int64_t value,
                                  const char*) {
    std::lock_guard guard(g_ticketLock);
    auto found = g_tickets.find(userValue);
    if (found != g_tickets.end())
        found->second->OnEngineEvent(kind, code, value, task);
    return 0;
}

void DownloadAgent::OnEngineEvent(int kind, int code, int64_t value, const DownloadTaskRecord* task) {
    NotifyD notification;
    notification.agent = this;
    switch (kind) {
    case kNotifySize:
        if (sizeKnown.exchange(true))
            return;
        fileSize = value;
        notification.kind = kNotifySize;
        notification.value = fileSize;
        break;
    case kNotifyFinished:
        notification.kind = kNotifyFinished;
        notification.value = code;
        if (code == 0 && task != nullptr)
            notification.narrowText = task->bodyMd5;
        break;
    case kNotifyProgress:
        m_received = value;
        notification.kind = kNotifyProgress;
        notification.value = value;
        break;
    default:
        return;
    }
    if (notify)
        notify(&notification, user);
}
