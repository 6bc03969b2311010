#include "register/RegisterRequest.h"

#include "core/settings/TextTable.h"
#include "core/system/MachineIdentity.h"
#include "core/text/DesChunkCipher.h"
#include "core/text/Logger.h"
#include "core/text/StringUtil.h"
#include "core/text/TextConv.h"
#include "platform/msg/MessageBox.h"
#include "platform/msg/MessageQueue.h"
#include "platform/msg/Payload.h"
#include "platform/msg/Timer.h"
#include "register/RegisterQuery.h"
#include "register/RegisterText.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <optional>

namespace {

// How one reply that is not a network code ends: the box to show (a text-table entry, or the reply itself) and
// whether the next address is tried.
struct ReplyOutcome {
    std::optional<int> textIndex;
    bool showReply = false;
    bool nextAddress = false;
    bool registered = false;
};

ReplyOutcome InterpretRegisterReply(const std::string& reply) {
    static const std::map<std::string, int> kTexts = {
        {"9001", 24}, {"9002", 25}, {"9003", 26}, {"9004", 27}, {"9011", 28}, {"9012", 29}, {"9013", 30}, {"9014", 31},
        {"9015", 32}, {"9021", 33}, {"9022", 34}, {"9023", 34}, {"9024", 35}, {"9031", 36}, {"9041", 37}, {"9059", 38},
        {"9051", 39}, {"9052", 40}, {"9061", 41}, {"9062", 42}, {"9071", 43}, {"9032", 44},
    };
    if (reply == "1") {
        return {.textIndex = 23, .registered = true};
    }
    if (const auto found = kTexts.find(reply); found != kTexts.end()) {
        return {.textIndex = found->second};
    }
    if (reply.size() >= 5 && reply.starts_with("0000-")) {
        return {.textIndex = std::nullopt, .showReply = true};
    }
    // "-1" to "-4" and every reply not listed: the next server may know better.
    return {.textIndex = std::nullopt, .nextAddress = true};
}

std::optional<int> NameCheckText(const std::string& reply) {
    static const std::map<std::string, int> kTexts = {{"-1", 45}, {"-2", 46}, {"-3", 47}, {"-4", 48}};
    const auto found = kTexts.find(reply);
    return found != kTexts.end() ? std::optional<int>(found->second) : std::nullopt;
}

int NetworkCodeText(const std::string& code) {
    if (code == kNetConnectFailed) {
        return 49;
    }
    if (code == kNetBadGreeting) {
        return 50;
    }
    return code == kNetSendFailed ? 51 : 52;
}

void ShowBox(const std::wstring& text) {
    MessageBox(nullptr, text, kApplicationTitle, MB_OK);
}

// A job without a window posts nothing: a null handle would queue the message on this worker's own queue, which
// nobody reads.
bool PostToWindow(HWND window, UINT message, WPARAM wParam) {
    return window != nullptr && PostMessage(window, message, wParam, 0);
}

// Posts a text the receiver takes as the message's payload.
void PostText(HWND window, UINT message, std::wstring text) {
    if (window != nullptr)
        platform::PostWithPayload(window, message, std::make_unique<std::wstring>(std::move(text)), 0);
}

void EndWaiting(const RegisterJob& job) {
    if (job.form) {
        KillTimer(job.form, job.waitTimerId);
    }
    PostToWindow(job.form, kRegisterHideWaitingMessage, 0);
}

std::string TextAt(const std::vector<std::string>& texts, size_t index) {
    return index < texts.size() ? texts[index] : std::string();
}

// The query of the job's kind; nothing when the request is refused (the reason logged or shown).
std::optional<std::string> BuildQuery(const std::string& kind, const std::vector<std::string>& texts) {
    if (kind == "1") {
        return TextAt(texts, 3);
    }
    if (kind == "5") {
        return BuildNameCheckQuery(TextAt(texts, 3));
    }
    if (kind == "3") {
        const std::string& parameters = texts[0];
        const std::string gid = GetParamValue(parameters, "gid=");
        if (gid.empty()) {
            ShowBox(GetLangText(22));
            return std::nullopt;
        }
        const std::string givenSubpackageId = GetParamValue(parameters, "subpackageid=");
        const std::string subpackageId = givenSubpackageId.empty() ? std::string(1, '0') : givenSubpackageId;
        // The ids go into the query as they are: anything but a plain id could add parameters of its own.
        if (!IsPlainParamValue(gid) || !IsPlainParamValue(subpackageId)) {
            LogLine(L"注册地址的 gid 或 subpackageid 含有非法字符, 不发送请求");
            ShowBox(GetLangText(22));
            return std::nullopt;
        }
        return BuildOpenNoticeQuery(gid, GetMachineIdentity().MacText, subpackageId);
    }
    LogLine(L"注册请求类型无效: " + Gb18030ToWide(kind));
    return std::nullopt;
}

// The enciphered query as it travels (base64 text); empty when enciphering failed.
std::string EncipherQuery(const std::string& query) {
    std::string payload(std::max<size_t>(2 * query.size() + 3, 128), '\0');
    const int written = DesEncryptToBase64(reinterpret_cast<const unsigned char*>(query.data()), query.size(),
                                           payload.data(), payload.size());
    if (written < 0) {
        LogLine(L"注册请求加密失败");
        return {};
    }
    payload.resize(static_cast<size_t>(written));
    return payload;
}

} // namespace

void RunRegisterRequest(std::unique_ptr<RegisterJob> job) {
    if (!job) {
        return;
    }
    if (job->texts.size() < 3) {
        LogLine(L"注册请求缺少参数");
        return;
    }
    const std::string kind = job->texts[2];
    const std::string addressList = job->texts[1];
    const auto query = BuildQuery(kind, job->texts);
    job->texts.clear();
    if (!query) {
        return;
    }
    const bool registration = kind == "1";
    const uint16_t command = kind == "3" ? kOpenNoticeCommand : kRegisterCommand;
    const std::string payload = EncipherQuery(*query);

    std::vector<std::string> entries;
    if (!payload.empty()) {
        StrSplit(entries, ';', true, addressList);
    }
    std::string lastResult;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (registration) {
            PostText(job->form, kRegisterShowWaitingMessage,
                     fmt::format(L"正在处理, 已完成地址{}/{}, 每个地址最多等待3秒.", i + 1, entries.size()));
        }
        std::vector<std::string> hostAndPort;
        if (StrSplit(hostAndPort, ':', true, entries[i]) < 2) {
            continue;
        }
        auto frame = BuildRequestFrame(command, payload.data(), payload.size());
        lastResult = SendRecvPacket(hostAndPort[0], hostAndPort[1], frame.data(), frame.size(), job->timeouts);
        if (lastResult.empty() || IsNetworkCode(lastResult)) {
            continue;
        }

        if (registration) {
            const ReplyOutcome outcome = InterpretRegisterReply(lastResult);
            if (outcome.nextAddress) {
                continue;
            }
            EndWaiting(*job);
            ShowBox(outcome.showReply ? Gb18030ToWide(lastResult) : std::wstring(GetLangText(*outcome.textIndex)));
            if (outcome.registered) {
                PostToWindow(job->background, kRegisterCloseMessage, 0);
            }
        } else if (kind == "5") {
            if (const auto text = NameCheckText(lastResult)) {
                ShowBox(GetLangText(*text));
            }
        }
        return;
    }

    // A registration always takes its waiting notice down when it ends, whatever the last reply was (also one
    // that only sent it on to the next address): the form would otherwise wait on with its dots.
    if (registration) {
        EndWaiting(*job);
    }
    if (registration && (lastResult.empty() || IsNetworkCode(lastResult))) {
        if (lastResult.empty()) {
            LogLine(L"注册时错误:" + Gb18030ToWide(lastResult));
        } else {
            ShowBox(GetLangText(NetworkCodeText(lastResult)));
        }
    }
}

DWORD RegisterRequestThread(void* job) {
    RunRegisterRequest(std::unique_ptr<RegisterJob>(static_cast<RegisterJob*>(job)));
    return 0;
}

struct RegisterRequestRunner::Worker {
    std::thread thread;
    std::atomic<bool> finished{false};
};

RegisterRequestRunner::RegisterRequestRunner() = default;

RegisterRequestRunner::~RegisterRequestRunner() {
    std::lock_guard guard(m_lock);
    for (auto& worker : m_workers) {
        worker->thread.join();
    }
}

void RegisterRequestRunner::JoinFinished() {
    std::erase_if(m_workers, [](const std::unique_ptr<Worker>& worker) {
        if (!worker->finished) {
            return false;
        }
        worker->thread.join();
        return true;
    });
}

bool RegisterRequestRunner::Start(std::unique_ptr<RegisterJob> job) {
    std::lock_guard guard(m_lock);
    JoinFinished();
    auto worker = std::make_unique<Worker>();
    Worker* self = worker.get();
    try {
        worker->thread = std::thread([self, job = std::move(job)]() mutable {
            RunRegisterRequest(std::move(job));
            self->finished = true;
        });
    } catch (const std::system_error&) {
        LogLine(L"注册请求线程无法启动");
        return false;
    }
    m_workers.push_back(std::move(worker));
    return true;
}
