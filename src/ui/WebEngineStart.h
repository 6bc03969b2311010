#pragma once
// Starts the web engine library off the window's thread. Loading it (WebKit and its libraries) and starting its
// toolkit take from a tenth of a second to seconds (a first start with an empty home folder builds caches), and
// a window whose thread did that would stay without its picture while a window manager maps it. The library is
// loaded and started on a thread of this object; once it is done, a message is posted to the window, whose
// thread then binds the library (TheWebEngine, now at once) and makes its views.
#include "platform/msg/MessageQueue.h"

#include <string>
#include <thread>

class WebEngineStart {
public:
    WebEngineStart() = default;
    WebEngineStart(const WebEngineStart&) = delete;
    WebEngineStart& operator=(const WebEngineStart&) = delete;
    // Waits for a start still running.
    ~WebEngineStart();

    // Loads and starts the library "node.dll" of `folder` on a thread, then posts `message` to `notify`. Posted at
    // once when the engine was loaded already, when the file is not there (the window's thread then reports it as
    // it loads) or when no thread can be started. Once only: later calls do nothing.
    void Begin(const std::wstring& folder, HWND notify, UINT message);

private:
    std::thread m_thread;
    bool m_begun = false;
};
