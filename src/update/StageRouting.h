#pragma once
// Which stage a finished download of the update engine ends: decided from the engine's update kind (1 client,
// 2 agent resources, 3 Extra resources), its phase (2 lists and launcher, 3 version list, 4 difference files)
// and the file name, compared exactly.
#include <string>

// The stage of the first matching row; 0 when no row matches.
int RouteFinishedDownload(int kind, int phase, const std::wstring& fileName, const std::wstring& launcherFileName,
                          const std::wstring& currentFileName);

// The stage a kind and phase wait on when a download matches no row: the list stage in phase 3, the
// difference-file stage in phase 4; 0 in the other phases (nothing is awaited there by name).
int StageAwaitedBy(int kind, int phase);
