#pragma once
// The desktop's settings as a settings manager publishes them (the XSETTINGS protocol: the _XSETTINGS_SETTINGS
// property of the owner of _XSETTINGS_S<screen>), read from the property's bytes.
#include <cstdint>
#include <optional>
#include <string_view>

namespace gui {

// The integer setting `name` (such as "Net/DoubleClickTime") in the property's bytes; nothing when it is not
// there, is of another type or the bytes are cut short or malformed.
std::optional<int32_t> XSettingsInteger(std::string_view bytes, std::string_view name);

} // namespace gui
