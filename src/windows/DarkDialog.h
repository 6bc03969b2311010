#pragma once
// Plain dialogs (those drawn without a skin image) in the colours of the skinned windows: the dark body of the
// skin behind the dialog and its texts, light text, and the dark control theme for their fields, lists and push
// buttons, so that they do not stand out as light panels next to the launcher's other windows.
#include "platform/gui/controls/ControlLook.h"
#include "platform/gui/window/Dc.h"
#include "platform/gui/window/Dialog.h"

// The plain controls in the skin's colours: dark fields with light text (the main window's panels), steel
// push buttons and an amber default button (the skinned windows' ordinary and primary buttons).
const gui::ControlTheme& DarkControls();

class DarkDialogColours {
public:
    static constexpr COLORREF kBody = RGB(26, 31, 44);
    static constexpr COLORREF kText = RGB(222, 228, 240);
    // A report or list view inside such a dialog: a little darker than the body.
    static constexpr COLORREF kPanel = RGB(14, 17, 25);

    // Answers the dialog's own and its statics' colour requests and its controls' theme in the dialog's
    // message map.
    void AnswerIn(MessageMap& map);

private:
    CBrush m_Body;
};

// A plain dialog in those colours with a thin light frame, for notices that have no class of their own: the
// frame sets the notice off from the dark window it lies on.
class CDarkDialog : public CDialog {
public:
    static constexpr COLORREF kFrame = RGB(78, 88, 116);

    CDarkDialog();

private:
    DarkDialogColours m_Colours;
};
