#include "app/RegisterWindowRun.h"

#include "core/text/Logger.h"
#include "platform/gui/present/DefaultPresenter.h"
#include "platform/gui/window/Desktop.h"
#include "ui/MsgBoxPresenter.h"
#include "windows/RegisterBgWnd.h"

namespace {

// A window of the UI thread for the skinned message boxes that the registration requests show from their threads.
class BoxHost : public CWnd {
public:
    BoxHost() { CreateEx(0, L"RegisterBoxHost", L"", WS_POPUP, MakeRect(0, 0, 1, 1), nullptr, 0); }
    ~BoxHost() override { DestroyWindow(); }
};

} // namespace

bool RunRegisterWindowOnDisplay(const RegistrationArgs& args) {
    const std::shared_ptr<gui::Presenter> presenter = gui::InstallDefaultPresenter();
    if (!presenter)
        return false;
    LogLine(L"注册窗口模式启动");
    {
        BoxHost boxHost;
        const auto previousBoxes = InstallSkinnedMessageBoxes(boxHost.m_hWnd);
        RunRegistrationWindow(nullptr, args);
        platform::SetMessageBoxPresenter(previousBoxes);
    }
    gui::SetDesktop(nullptr);
    gui::SetPresenter(nullptr);
    return true;
}
