#pragma once
// A window of the test's own holding one text field, shown on an XvfbPresenter's X server with the presenter's
// desktop services installed, and the keyboard given to the field by a click into it, as a player does (no window
// manager runs: the keys follow the pointer). All undone when it goes.
#include "platform/gui/controls/Edit.h"
#include "support/x11/XvfbPresenter.h"

#include <memory>
#include <string>

namespace gui {
class Desktop;
}

namespace testsupport {

class TypingField {
public:
    explicit TypingField(XvfbPresenter& x);
    ~TypingField();
    TypingField(const TypingField&) = delete;
    TypingField& operator=(const TypingField&) = delete;

    // Whether the field has the keyboard.
    bool Ready() const { return m_ready; }
    // Waits until the field holds `text`; false when it never does, with what it holds then in `held`.
    bool Holds(const std::wstring& text, std::wstring* held = nullptr);

    CWnd window;
    CEdit edit;

private:
    std::shared_ptr<gui::Desktop> m_previousDesktop;
    bool m_ready = false;
};

} // namespace testsupport
