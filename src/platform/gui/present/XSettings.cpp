/*
 * Finds one integer setting in the raw bytes of a settings property. The records vary in length
 * and have no index, so they are walked from the first, and each must be read or skipped exactly
 * for the next to be found. SettingsReader holds the position that all the steps share. A read
 * that does not fit leaves the position alone and ends the search with nothing.
 */
#include "platform/gui/present/XSettings.h"

namespace gui {

namespace {

// Reads the property's numbers in the byte order it names, and never past its end.
class SettingsReader {
public:
    SettingsReader(std::string_view bytes, bool bigEndian) : m_bytes(bytes), m_bigEndian(bigEndian) {}
    bool Skip(size_t count) {
        // m_at never passes the size, so this subtraction cannot wrap, whereas m_at + count could
        // for a huge count.
        if (count > m_bytes.size() - m_at)
            return false;
        m_at += count;
        return true;
    }
    // Takes the most significant byte first in either order: the bytes 01 02 give 258 when
    // big-endian and 513 when little-endian. `size` is at most 4, or the upper bytes would be
    // shifted out.
    std::optional<uint32_t> Number(size_t size) {
        if (size > m_bytes.size() - m_at)
            return std::nullopt;
        uint32_t value = 0;
        for (size_t i = 0; i < size; ++i) {
            // Without the cast to unsigned, a byte of 0x80 or more could be sign-extended and
            // spoil the higher bits.
            const auto byte = static_cast<uint8_t>(m_bytes[m_at + (m_bigEndian ? i : size - 1 - i)]);
            value = (value << 8) | byte;
        }
        m_at += size;
        return value;
    }
    // The view points into the caller's bytes and is valid only as long as they are.
    std::optional<std::string_view> Text(size_t length) {
        if (length > m_bytes.size() - m_at)
            return std::nullopt;
        const std::string_view text = m_bytes.substr(m_at, length);
        m_at += length;
        return text;
    }

private:
    std::string_view m_bytes;
    bool m_bigEndian;
    size_t m_at = 0;
};

// The outer remainder turns 4 into 0 for lengths that are already a multiple: 5 gives 3, 8 gives
// 0.
size_t PaddedToFour(size_t length) {
    return (4 - length % 4) % 4;
}

} // namespace

std::optional<int32_t> XSettingsInteger(std::string_view bytes, std::string_view name) {
    if (bytes.empty())
        return std::nullopt;
    SettingsReader reader(bytes, bytes[0] != 0);
    // The byte-order byte, three unused bytes and the serial of the whole property.
    if (!reader.Skip(8))
        return std::nullopt;
    const auto count = reader.Number(4);
    if (!count)
        return std::nullopt;
    // A count larger than the records present does no harm: the first read past the end returns
    // nothing.
    for (uint32_t setting = 0; setting < *count; ++setting) {
        const auto type = reader.Number(1);
        const auto nameLength = reader.Skip(1) ? reader.Number(2) : std::nullopt;
        if (!type || !nameLength)
            return std::nullopt;
        const auto settingName = reader.Text(*nameLength);
        if (!settingName || !reader.Skip(PaddedToFour(*nameLength) + 4)) // the padding, the last-change serial
            return std::nullopt;
        switch (*type) {
        case 0: { // an integer
            // The value is read before the names are compared, so that the reader stands at the
            // next record when they differ.
            const auto value = reader.Number(4);
            if (!value)
                return std::nullopt;
            if (*settingName == name)
                return static_cast<int32_t>(*value);
            break;
        }
        // A string is stepped over even when its name matches; the search then goes on.
        case 1: { // a string
            const auto length = reader.Number(4);
            if (!length || !reader.Skip(*length) || !reader.Skip(PaddedToFour(*length)))
                return std::nullopt;
            break;
        }
        case 2: // a colour: four 16-bit channels
            if (!reader.Skip(8))
                return std::nullopt;
            break;
        // The length of an unknown type is unknown too, so no later record could be located.
        default:
            return std::nullopt;
        }
    }
    return std::nullopt;
}

} // namespace gui
