#pragma once
// The skin start-up: where the skin comes from (a skin folder, else the program's resources) and the layouts of
// the fourteen skin windows, loaded once before any skinned window exists.
#include "ui/LayoutFile.h"

#include <span>
#include <string>

// Records the skin source (folder or resources, image extension ".PNG") and fills `layouts` from the skin
// folder; when there is none, or one of its layouts fails, from the resources instead (the images are still
// looked up in the folder then). Each pass stops at the first layout that fails; the records after it keep
// what they had. True when every layout of the pass that ran last loaded. Windows without a layout file are
// skipped.
bool InitSkinLayouts(std::span<WindowLayout, 14> layouts, const std::wstring& skinFolder);

// The folder pass alone: the layouts of `folder` (ending with a separator). True when all loaded.
bool LoadSkinLayoutsFromFolder(std::span<WindowLayout, 14> layouts, const std::wstring& folder);
