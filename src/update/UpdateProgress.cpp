// Status lines and bars of the progress dialog, and the engine's message boxes.
#include "update/UpdateMgr.h"

#include "core/text/Logger.h"
#include "platform/msg/MessageBox.h"
#include "platform/msg/Payload.h"
#include "update/UpdateMessages.h"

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

void CUpdateMgr::ResetProgress() {
    PostTo(m_pProgressDlg, kMsgBarRange, kBarFile, 0);
    PostTo(m_pProgressDlg, kMsgBarRange, kBarOverall, 0);
    PostTo(m_pProgressDlg, kMsgBarPos, kBarFile, 0);
    PostTo(m_pProgressDlg, kMsgBarPos, kBarOverall, 0);
}

int CUpdateMgr::ShowMessage(ErrorChoiceKind kind, const std::wstring& text, const std::wstring& caption, UINT type,
                            int ownerMode) {
    PostTo(m_pProgressDlg, kMsgShowProgress, kSwHide, 0);
    const HWND progress = m_pProgressDlg;
    const HWND owner = ownerMode == 2 && progress != nullptr ? progress : m_pMainDlg.load();
    const int answer = MessageBox(owner, text, caption, type);
    if (kind != 0)
        OnErrorChoice(kind, answer);
    return answer;
}
