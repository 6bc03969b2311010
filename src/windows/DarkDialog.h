#pragma once
// Plain dialogs (those drawn without a skin image) in the colours of the skinned windows: the dark body of the
// skin behind the dialog and its texts, and light text, so that they do not stand out as light panels next to
// the launcher's other windows. Fields and buttons keep the look their controls give them.
#include "platform/gui/window/Dc.h"
#include "platform/gui/window/Dialog.h"

class DarkDialogColours {
public:
    static constexpr COLORREF kBody = RGB(26, 31, 44);
    static constexpr COLORREF kText = RGB(222, 228, 240);
    // A report or list view inside such a dialog: a little darker than the body.
    static constexpr COLORREF kPanel = RGB(14, 17, 25);

    // Answers the dialog's own and its statics' colour requests in the dialog's message map.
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
