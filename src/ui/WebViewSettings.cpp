#include "ui/WebViewSettings.h"

// Made on the first call; later calls share that object.
WebViewSettings& TheWebViewSettings() {
    static WebViewSettings settings;
    return settings;
}
