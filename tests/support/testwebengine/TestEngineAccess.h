#pragma once
// Reaches the test-only functions of a test engine build that the loader has loaded (or loads it): tests
// use it to play the page's part and to read what a view was told.
#include "support/testwebengine/TestWebEngine.h"

#include <dlfcn.h>

#include <stdexcept>
#include <string>

namespace testsupport {

class TestEngineAccess {
public:
    // `folder` is one of the test engine's build folders (TEST_WEB_ENGINE_DIR, TEST_WEB_ENGINE_LACKING_DIR).
    explicit TestEngineAccess(const std::string& folder) {
        m_library = ::dlopen((folder + "/node.dll").c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!m_library)
            throw std::runtime_error("cannot load the test engine in " + folder);
        Find(describe, "testEngineDescribeView");
        Find(initializeCount, "testEngineInitializeCount");
        Find(fireDocumentReady, "testEngineFireDocumentReady");
        Find(fireNavigation, "testEngineFireNavigation");
        Find(fireLoadingFinish, "testEngineFireLoadingFinish");
        Find(fireScriptBox, "testEngineFireScriptBox");
        Find(callExternal, "testEngineCallExternal");
        Find(externalReadsDiffer, "testEngineExternalReadsDiffer");
        Find(setContentSize, "testEngineSetContentSize");
        Find(liveRecords, "testEngineLiveRecords");
        Find(destroyViews, "testEngineDestroyViews");
    }
    // The library stays loaded: the loader under test holds it too.
    TestEngineAccess(const TestEngineAccess&) = delete;
    TestEngineAccess& operator=(const TestEngineAccess&) = delete;

    TestViewRecord Describe(wkeWebView view) const {
        TestViewRecord record{};
        if (!describe(view, &record))
            throw std::runtime_error("not a view of the test engine");
        return record;
    }

    testEngineDescribeViewFunction describe = nullptr;
    testEngineInitializeCountFunction initializeCount = nullptr;
    testEngineFireDocumentReadyFunction fireDocumentReady = nullptr;
    testEngineFireNavigationFunction fireNavigation = nullptr;
    testEngineFireLoadingFinishFunction fireLoadingFinish = nullptr;
    testEngineFireScriptBoxFunction fireScriptBox = nullptr;
    testEngineCallExternalFunction callExternal = nullptr;
    testEngineExternalReadsDifferFunction externalReadsDiffer = nullptr;
    testEngineSetContentSizeFunction setContentSize = nullptr;
    testEngineLiveRecordsFunction liveRecords = nullptr;
    testEngineDestroyViewsFunction destroyViews = nullptr;

private:
    template <typename Function>
    void Find(Function& slot, const char* name) {
        void* symbol = ::dlsym(m_library, name);
        if (!symbol)
            throw std::runtime_error(std::string("test engine lacks ") + name);
        slot = reinterpret_cast<Function>(symbol);
    }

    void* m_library = nullptr;
};

} // namespace testsupport
