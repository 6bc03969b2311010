#pragma once
// Small system services of the start-up and the installer.
#include <string>

// Whether the folder holds an installed game client: one of "Resource3D", "data", "VKR_Data"; one of
// "Resource3D/Setting/GameBasicSetting.xml", "GameStartSetting.xml"; and the web engine library.
bool IsGameFolder(const std::wstring& folder);
// Whether "node.dll" exists in the folder.
bool FindWebEngineDll(const std::wstring& folder);
// The process's current folder; empty when it cannot be read.
std::wstring GetCurrentDir();
