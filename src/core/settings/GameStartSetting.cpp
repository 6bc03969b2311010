/*
 * Gives the client's start settings their initial values and registers them under one group, so
 * that m_ClassInfo can read and write them by address. The constructor sets the values first and
 * registers afterwards. A loaded file then replaces them through the registered addresses.
 */
#include "core/settings/GameStartSetting.h"

GameStartSetting::GameStartSetting()
    : m_ReadResourceType(0), m_SaveLoginName(true), m_ScreenSizeIndex(2), m_IsFullScreen(false), m_UseSkinFrame(true),
      m_Package("com.plumvex.VKR"), LoginScene("0000000000.unity"), Camera("40,-45,0,20,30"), CameraMin(8),
      CameraMax(30), ClickMoveMagicId(6), BasicWalkSpeed(2.7f), BasicRunSpeed(6), NpcTalkMaxDistance(4), AutoLogin(0) {
    GameStartSetting::RegisterFields();
}

void GameStartSetting::RegisterFields() {
    CClassInfo& info = m_ClassInfo;
    info.SetClassTexts(1, "", "GameStartSetting", "GameStartSetting", "", "");
    AddStandardGlobalEntries(true);
    info.AddGroup("StartSetting", "");

    // The registered default texts are recorded only; two of them differ from the constructor's values.
    info.AddField(0, FieldInt, "", "m_ReadResourceType", "0", "", &m_ReadResourceType);
    info.AddField(-1, FieldBool, "", "m_SaveLoginName", "true", "", &m_SaveLoginName);
    // The text "11002" is not applied to the member, and the constructor's list does not set
    // m_LoginName either.
    info.AddField(-1, FieldString, "", "m_LoginName", "11002", "", &m_LoginName);
    info.AddField(-1, FieldInt, "", "m_ScreenSizeIndex", "2", "", &m_ScreenSizeIndex);
    info.AddField(-1, FieldBool, "", "m_IsFullScreen", "false", "", &m_IsFullScreen);
    info.AddField(-1, FieldBool, "", "m_UseSkinFrame", "true", "", &m_UseSkinFrame);
    // A new object holds the constructor's package name, not this text.
    info.AddField(-1, FieldString, "", "m_Package", "com.plumvex.valdor3d", "", &m_Package);
    info.AddField(-1, FieldString, "", "LoginScene", "0000000000.unity", "", &LoginScene);
    // The five numbers stay one string here, commas included.
    info.AddField(-1, FieldString, "", "Camera", "40,-45,0,20,30", "", &Camera);
    info.AddField(-1, FieldInt, "", "CameraMin", "8", "", &CameraMin);
    info.AddField(-1, FieldInt, "", "CameraMax", "30", "", &CameraMax);
    info.AddField(-1, FieldInt, "", "ClickMoveMagicId", "6", "", &ClickMoveMagicId);
    // Floats are written with six decimals, so 2.7 appears in the file as 2.700000. The run speed
    // below is an int and is written as 6.
    info.AddField(-1, FieldFloat, "", "BasicWalkSpeed", "2.7", "", &BasicWalkSpeed);
    info.AddField(-1, FieldInt, "", "BasicRunSpeed", "6", "", &BasicRunSpeed);
    info.AddField(-1, FieldInt, "", "NpcTalkMaxDistance", "4", "", &NpcTalkMaxDistance);
    // Registered as an int, so the file holds a number such as 0, not true or false.
    info.AddField(-1, FieldInt, "", "AutoLogin", "0", "", &AutoLogin);
}
