#pragma once
// Another program holding the CLIPBOARD selection, as a player's browser does after copying a text, or PRIMARY,
// after selecting one: it answers requests for the text on its own connection and thread until it is destroyed.
// It offers UTF8_STRING and STRING, STRING only, or never answers at all (a hung program).
#include <memory>
#include <string>

namespace testsupport {

class TestClipboardOwner {
public:
    enum class Offers { Utf8AndString, StringOnly, NeverAnswers };
    // Connects to the display and takes the selection with `bytes` (UTF-8 for UTF8_STRING, and the same bytes for
    // STRING, which a test gives in ISO 8859-1 when it offers STRING only). Owns() is false when that failed.
    TestClipboardOwner(const std::string& display, std::string bytes, Offers offers = Offers::Utf8AndString,
                       const char* selection = "CLIPBOARD");
    ~TestClipboardOwner();
    TestClipboardOwner(const TestClipboardOwner&) = delete;
    TestClipboardOwner& operator=(const TestClipboardOwner&) = delete;

    bool Owns() const;
    // How many requests for the selection arrived so far.
    int Requests() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace testsupport
