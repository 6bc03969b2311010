#pragma once
// One registration request (register, name check or open notice) on a worker thread of its own: builds the query,
// enciphers it, tries the registration server addresses in order until one answers, shows the outcome in message
// boxes and keeps the form informed through posted messages.
//
// A registration whose reply got lost on the way (the server registered, the connection broke) is sent again to
// the next address, so the account may be registered twice; the servers expect this retry.
#include "platform/msg/Win32Types.h"
#include "register/RegistrationPacket.h"

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Posted to the form: start a request (wParam the kind 1, 3 or 5; kind 1: lParam a std::string payload with the
// query; payloads: platform/msg/Payload.h).
inline constexpr UINT kRegisterStartRequestMessage = 0x81A;
// Posted by the worker to the form: show the waiting notice; wParam a std::wstring payload the form takes.
inline constexpr UINT kRegisterShowWaitingMessage = 0x81B;
// Posted by the worker to the form: hide the waiting notice.
inline constexpr UINT kRegisterHideWaitingMessage = 0x81C;
// Posted by the worker to the registration background window after a successful registration: close it.
inline constexpr UINT kRegisterCloseMessage = 0x4CB;
// The form's timer that grows the waiting notice's dots; the worker stops it when a registration ends.
inline constexpr UINT_PTR kRegisterWaitTimerId = 5022;

// Caption of the worker's message boxes.
inline constexpr const wchar_t* kApplicationTitle = L"登录器";

struct RegisterJob {
    HWND form = nullptr;                         // receives the waiting notice messages
    UINT_PTR waitTimerId = kRegisterWaitTimerId; // the form's timer, stopped when a registration ends
    HWND background = nullptr;                   // receives the close message after a successful registration
    // In order: the register page address with its query ("gid=", "subpackageid="), the ';'-separated server
    // address list ("a.b.c.d:port"), the kind ("1", "3" or "5"), and for kind "1" the finished query, for kind "5"
    // the account name (GB18030).
    std::vector<std::string> texts;
    ExchangeTimeouts timeouts;
};

// Runs one request to its end on the calling thread. Boxes show text-table entries (22 for an open notice without
// gid, 23 to 44 for the registration replies, 45 to 48 for the name check replies, 49 to 52 when the last address
// failed); nothing of the query is ever logged.
void RunRegisterRequest(std::unique_ptr<RegisterJob> job);

// Thread procedure: takes ownership of a RegisterJob* and runs it. Always returns 0.
DWORD RegisterRequestThread(void* job);

// Starts requests on threads of their own and joins them: finished ones when the next starts, the rest when the
// runner is destroyed (a running request ends within its time-outs, or when its message box is answered). Owned by
// whatever outlives the windows that start requests.
class RegisterRequestRunner {
public:
    RegisterRequestRunner();
    ~RegisterRequestRunner();
    RegisterRequestRunner(const RegisterRequestRunner&) = delete;
    RegisterRequestRunner& operator=(const RegisterRequestRunner&) = delete;

    // False (the job is dropped and logged) when no thread could be started.
    bool Start(std::unique_ptr<RegisterJob> job);

private:
    struct Worker;
    void JoinFinished();

    std::mutex m_lock; // guards m_workers
    std::vector<std::unique_ptr<Worker>> m_workers;
};
