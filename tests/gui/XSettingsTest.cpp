// The integer settings read from the bytes a desktop's settings manager publishes, in either byte order, with
// settings of the other types before them, and bytes that are cut short or malformed, which give nothing.
#include "platform/gui/present/XSettings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds the property's bytes as a settings manager writes them.
class SettingsBytes {
public:
    // Writes the 12-byte header: the byte order mark, three bytes of padding, the serial and the
    // count of settings. The first setting therefore starts at offset 12, which the malformed
    // cases below rely on.
    explicit SettingsBytes(bool bigEndian) : m_big(bigEndian) {
        m_bytes += static_cast<char>(bigEndian ? 1 : 0);
        m_bytes += std::string(3, '\0');
        Number(7, 4); // serial
        // The count sits at offset 8 and is patched later, since the number of settings is not
        // known yet.
        m_countAt = m_bytes.size();
        Number(0, 4);
    }
    SettingsBytes& Integer(const std::string& name, int32_t value) {
        Head(0, name);
        Number(static_cast<uint32_t>(value), 4);
        return Counted();
    }
    SettingsBytes& Text(const std::string& name, const std::string& value) {
        Head(1, name);
        Number(static_cast<uint32_t>(value.size()), 4);
        // Padding fills up to a multiple of four: the 7 bytes of "Adwaita" get one more. The outer
        // remainder turns a padding of 4 into 0 when the size already fits.
        m_bytes += value + std::string((4 - value.size() % 4) % 4, '\0');
        return Counted();
    }
    SettingsBytes& Colour(const std::string& name) {
        Head(2, name);
        m_bytes += std::string(8, '\x40');
        return Counted();
    }
    std::string bytes() const { return m_bytes; }

private:
    // Appends the lowest size bytes of the value in the chosen order: 400 in four bytes is 90 01
    // 00 00 in hex when little endian and 00 00 01 90 when big.
    void Number(uint32_t value, size_t size) {
        for (size_t i = 0; i < size; ++i) {
            const size_t shift = 8 * (m_big ? size - 1 - i : i);
            m_bytes += static_cast<char>((value >> shift) & 0xFF);
        }
    }
    // Starts a setting with its type, a padding byte, the name's length in two bytes, the padded
    // name and the last change. The length is that of the bare name, without its padding.
    void Head(int type, const std::string& name) {
        m_bytes += static_cast<char>(type);
        m_bytes += '\0';
        Number(static_cast<uint32_t>(name.size()), 2);
        m_bytes += name + std::string((4 - name.size() % 4) % 4, '\0');
        Number(3, 4); // last change
    }
    // Every setting ends here. The count is overwritten in place, four bytes for four, so later
    // offsets do not move and the bytes are complete after each call.
    SettingsBytes& Counted() {
        ++m_count;
        std::string count;
        for (size_t i = 0; i < 4; ++i)
            count += static_cast<char>((m_count >> (8 * (m_big ? 3 - i : i))) & 0xFF);
        m_bytes.replace(m_countAt, 4, count);
        return *this;
    }
    bool m_big;
    std::string m_bytes;
    size_t m_countAt = 0;
    uint32_t m_count = 0;
};

TEST(XSettings, TheDoubleClickTimeIsFoundAfterOtherSettingsInEitherByteOrder) {
    for (const bool big : {false, true}) {
        // The text and the colour take up different lengths, so a reader that skips either one
        // wrongly misses the integers behind them.
        const std::string bytes = SettingsBytes(big)
                                      .Text("Net/ThemeName", "Adwaita")
                                      .Colour("Gtk/Colour")
                                      .Integer("Net/DoubleClickDistance", 5)
                                      .Integer("Net/DoubleClickTime", 400)
                                      .bytes();
        EXPECT_EQ(gui::XSettingsInteger(bytes, "Net/DoubleClickTime"), 400) << (big ? "big" : "little") << " endian";
        EXPECT_EQ(gui::XSettingsInteger(bytes, "Net/DoubleClickDistance"), 5);
        EXPECT_EQ(gui::XSettingsInteger(bytes, "Net/ThemeName"), std::nullopt) << "a text is no integer";
        EXPECT_EQ(gui::XSettingsInteger(bytes, "Net/CursorBlinkTime"), std::nullopt);
    }
}

TEST(XSettings, BytesCutShortOrMalformedGiveNothing) {
    // The integer's value is the last four bytes, with no padding after it, so even the longest
    // cut, one byte short, damages the setting sought.
    const std::string whole = SettingsBytes(false).Text("Net/ThemeName", "Adwaita").Integer("Net/DoubleClickTime", 400).bytes();
    for (size_t length = 0; length < whole.size(); ++length)
        EXPECT_EQ(gui::XSettingsInteger(whole.substr(0, length), "Net/DoubleClickTime"), std::nullopt) << length;
    std::string unknownType = whole;
    // The type decides how long a setting is, so behind an unknown one the start of the next
    // cannot be found.
    unknownType[12] = 9; // the first setting's type
    EXPECT_EQ(gui::XSettingsInteger(unknownType, "Net/DoubleClickTime"), std::nullopt);
    std::string hugeText = whole;
    // The offset adds up the header, the type and name length, the name padded from 13 to 16, and
    // the last change. A length of 0xFFFFFFFF would wrap to 0 if rounded up to four in 32 bits.
    hugeText.replace(12 + 4 + 16 + 4, 4, std::string(4, '\xFF')); // the text's length
    EXPECT_EQ(gui::XSettingsInteger(hugeText, "Net/DoubleClickTime"), std::nullopt);
    std::string manySettings = whole;
    // The count claims far more settings than there are bytes, yet the search ends at the match
    // and never gets to the missing ones.
    manySettings.replace(8, 4, std::string(4, '\xFF'));
    EXPECT_EQ(gui::XSettingsInteger(manySettings, "Net/DoubleClickTime"), 400) << "found before the count runs out";
}

} // namespace
