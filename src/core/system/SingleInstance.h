#pragma once
// At most one launcher per client folder. The folder is named by an instance key; a machine-wide named lock
// built from the key refuses a second start, which then asks the running launcher to come to the front.
#include "core/system/LockedValue.h"
#include "core/text/Md5.h"
#include "platform/os/NamedLock.h"

#include <memory>
#include <string>

// The instance key, "QZOrvance_" + MD5 of the client folder path: empty until the start-up sets it (and stays
// empty when the launcher does not run from the client folder itself). Any thread.
extern LockedValue<std::wstring> InstanceKey;
void SetInstanceKey(const std::wstring& key);
std::wstring GetInstanceKey();
// "Global\" + the key; set by the start-up. Any thread.
extern LockedValue<std::wstring> InstanceMutexName;
void SetInstanceMutexName(const std::wstring& name);
std::wstring GetInstanceMutexName();

// The instance key of a client folder: "QZOrvance_" + Md5HexUpper(GB18030 form of the path, lower-cased).
std::wstring MakeInstanceKey(const std::wstring& clientFolder);
// "Global\" + the instance key with every '\' turned into '_', at most 260 characters (the last ones kept).
std::wstring MakeInstanceMutexName();

// The instance mutex the application object holds: null when none is held.
using InstanceMutexHandle = std::unique_ptr<platform::NamedLock>;
// The held lock of that name, or null when another launcher holds it or it cannot be made.
InstanceMutexHandle CreateInstanceMutex(const std::wstring& name);
// Gives the mutex up (before another launcher copy starts); harmless when none is held.
void CloseInstanceMutex(InstanceMutexHandle& handle);

// Asks the launcher running under the instance key to restore its window and waits until it has; does nothing when
// the key is empty or no launcher answers.
void ActivateExistingInstance();
