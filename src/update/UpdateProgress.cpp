// Status lines and bars of the progress dialog, and the engine's message boxes.
#include "update/UpdateMgr.h"

#include "core/text/Logger.h"
#include "platform/msg/MessageBox.h"
#include "platform/msg/Payload.h"
#include "update/UpdateMessages.h"

// Every status line goes through here. A text equal to the last one of its line is neither logged
// nor posted. The lock covers only the comparison and the store, so logging and posting run
// outside it.
void CUpdateMgr::SetLineText(std::wstring& last, int controlId, const std::wstring& text) {
    {
        std::lock_guard guard(m_lineLock);
        if (text == last)
            return;
        last = text;
    }
    LogLine(text);
    if (const HWND window = m_pProgressDlg)
        platform::PostWithPayload(window, kMsgProgressText, static_cast<WPARAM>(controlId),
                                  std::make_unique<std::wstring>(text));
}

void CUpdateMgr::SetStatusText(const std::wstring& text) {
    SetLineText(m_lastStatusText, kLineStatus, text);
}

void CUpdateMgr::SetFileText(const std::wstring& text) {
    SetLineText(m_lastFileText, kLineFile, text);
}

void CUpdateMgr::SetStageText(const std::wstring& text) {
    SetLineText(m_lastStageText, kLineStage, text);
}

// The four posts are forced, even when the remembered values are already 0. Ranges go first
// because storing a range clears the remembered position. One lock spans all four, so no PostBar
// from another thread lands between them.
void CUpdateMgr::ResetProgress() {
    std::lock_guard guard(m_barLock);
    PostBarLocked(kMsgBarRange, kBarFile, 0, true);
    PostBarLocked(kMsgBarRange, kBarOverall, 0, true);
    PostBarLocked(kMsgBarPos, kBarFile, 0, true);
    PostBarLocked(kMsgBarPos, kBarOverall, 0, true);
}

void CUpdateMgr::PostBar(UINT message, int barId, LPARAM value) {
    std::lock_guard guard(m_barLock);
    PostBarLocked(message, barId, value, false);
}

// The caller holds m_barLock. A repeated value is dropped unless `always` is set: position 40 sent
// twice is posted once, but after a new range the same 40 is posted again.
void CUpdateMgr::PostBarLocked(UINT message, int barId, LPARAM value, bool always) {
    const HWND window = m_pProgressDlg;
    if (window != m_barWindow) {
        // Another dialog knows nothing of what the last one was sent.
        m_barWindow = window;
        m_postedBars[0] = {};
        m_postedBars[1] = {};
    }
    // Nothing is remembered for any other bar, so its updates are never dropped as repeats.
    if (barId != kBarOverall && barId != kBarFile) {
        PostTo(window, message, static_cast<WPARAM>(barId), value);
        return;
    }
    PostedBar& bar = m_postedBars[barId == kBarOverall ? 0 : 1];
    if (message == kMsgBarRange) {
        if (!always && bar.range == value)
            return;
        bar.range = value;
        bar.pos.reset(); // a new range changes what a position shows
    } else {
        if (!always && bar.pos == value)
            return;
        bar.pos = value;
    }
    if (!PostTo(window, message, static_cast<WPARAM>(barId), value))
        bar = {}; // not delivered: the next update is posted whatever it is
}

// Kind 0 only returns the answer. For any other kind OnErrorChoice has already acted on the answer
// when the caller receives it.
int CUpdateMgr::ShowMessage(ErrorChoiceKind kind, const std::wstring& text, const std::wstring& caption, UINT type,
                            int ownerMode) {
    PostTo(m_pProgressDlg, kMsgShowProgress, kSwHide, 0);
    // Read once, so the null test and the owner use the same handle even if ForgetWindow clears
    // the slot meanwhile.
    const HWND progress = m_pProgressDlg;
    const HWND owner = ownerMode == 2 && progress != nullptr ? progress : m_pMainDlg.load();
    const int answer = MessageBox(owner, text, caption, type);
    if (kind != 0)
        OnErrorChoice(kind, answer);
    return answer;
}
