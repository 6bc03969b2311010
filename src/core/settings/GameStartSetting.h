#pragma once
// "GameStartSetting.xml" of the client's Resource3D/Setting folder, shared with the game client: the launcher
// shows and changes the window size and window mode; the rest is the game's own start configuration, carried
// through unchanged.
#include "core/settings/XmlConvBase.h"

#include <string>

class GameStartSetting final : public XmlConvBase {
public:
    GameStartSetting();
    void RegisterFields() override;

    // group "StartSetting"
    int m_ReadResourceType;
    bool m_SaveLoginName;
    std::string m_LoginName;
    int m_ScreenSizeIndex; // position in the window-size list, 0 to 8
    bool m_IsFullScreen;
    bool m_UseSkinFrame;
    std::string m_Package;
    std::string LoginScene;
    std::string Camera;
    int CameraMin;
    int CameraMax;
    int ClickMoveMagicId;
    float BasicWalkSpeed;
    int BasicRunSpeed;
    int NpcTalkMaxDistance;
    int AutoLogin;
};
