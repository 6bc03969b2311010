#pragma once
// The drop-down list of a combo box: a pop-up list box over every other window (a topmost top-level window owned
// by the combo box's window), under the combo box or above it when the work area has no room below, scrolled when
// its entries do not all fit. It is drawn in the combo box's colours. While it is open it holds the mouse capture,
// so that every click reaches it: the pointer highlights the entry under it, a release over an entry chooses it,
// a press outside closes it, the wheel scrolls it. It never takes the focus: the keys stay with the combo box,
// which moves its highlight (ComboBox.h).
#include "platform/gui/controls/ComboBox.h"
#include "platform/gui/controls/ListBox.h"

// Entries a list shows at most before it scrolls.
constexpr int kDropListMaxRows = 30;

// Where a list of `rows` entries of `rowHeight` pixels (and a one-pixel frame) goes for a combo box at `combo`,
// both on the screen: under it, else above it, else on the side with more room, cut to whole entries; as wide as
// the combo box and moved sideways into the work area.
RECT DropListRect(const RECT& combo, int rows, int rowHeight, const RECT& workArea);

class CComboDropList : public CListBox {
public:
    explicit CComboDropList(CComboBox& combo);
    ~CComboDropList() override;

    // Shows the combo box's entries with `highlight` marked and in view, placed for the combo box, and takes the
    // capture. The window is made on the first call.
    void Open(int highlight);
    // Hides the list and gives the capture back.
    void Close();
    // Moves the highlight to `index` (clamped to the entries) and scrolls it into view.
    void MoveHighlight(int index);
    // Rows shown at once.
    int PageRows() const { return VisibleRows(); }

protected:
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnDefaultPaint(CDC& dc) override;
    gui::FieldColours RowColours(CDC& dc) const override;

private:
    CComboBox& m_combo;
};
