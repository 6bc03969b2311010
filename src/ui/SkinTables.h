#pragma once
// The two fixed tables of the skin: which skin windows exist with their layout files, and which controls (by
// skin id, the "UIID") each window has. Windows register their control objects here and then let the tables
// apply the window's layout to them: images and sizes first, positions second. All of it runs on the UI thread.
#include "ui/SkinControl.h"

#include <cstdint>
#include <span>
#include <string>

struct WindowLayout;

// What a control row stands for. Only kScrollBarH, kScrollBarV and kSelfLoaded change what the apply operations
// do; the others say which control class the window is expected to register.
enum SkinCtrlKind : int32_t {
    kSkinBackground = -1,  // the window's background image; the window reads the image id itself
    kSkinPosition = 1,     // a position marker; the owner reads its position
    kSkinButton = 2,
    kSkinEdit = 4,
    kSkinComboBox = 5,
    kSkinStatic = 8,
    kSkinScrollBarH = 9,   // images and size left alone, position applied
    kSkinScrollBarV = 10,  // as kSkinScrollBarH
    kSkinProgress = 14,
    kSkinWebView = 15,
    kSkinTree = 16,
    kSkinSelfLoaded = 17,  // an image its owner loads itself, and the table's end row: never sized or moved
};

struct SkinCtrlEntry {
    int32_t window;             // skin window number, or 14 for the end row
    std::string uiid;           // matched byte for byte against the layout's UIID attributes
    SkinCtrlKind kind;
    SkinControl* ctrl = nullptr;  // the registered control; not owned (its window owns it)
};

struct SkinWindowEntry {
    int32_t index;              // the window number the row stands for (position 13 holds 14)
    std::wstring layoutFile;    // layout file / resource name; empty for a window without a layout
    SkinCtrlEntry* firstCtrl = nullptr;  // the window's first control row, found on first use
    int32_t ctrlCount = 0;               // the number of the window's control rows, found with firstCtrl
};

constexpr int kSkinWindowCount = 14;
constexpr int kSkinCtrlCount = 139;

// The process-wide tables, built at start-up and never freed. Rows of one window stand together, windows in
// ascending order; the last control row is the end row "DUMMY" (window 14).
std::span<SkinWindowEntry, kSkinWindowCount> SkinWindowTable();
std::span<SkinCtrlEntry, kSkinCtrlCount> SkinCtrlTable();

// The window row at a position 0 to 13, with firstCtrl/ctrlCount describing its control rows (null and 0 for a
// window without rows); null for a number above 13.
SkinWindowEntry* FindSkinWindow(uint32_t window);

// Gives the control its UIID (always), then records it in the window's first row of that UIID. A UIID without a
// row in that window records nothing. A later registration under the same window and UIID replaces the pointer.
void RegisterSkinControl(int window, const std::string& uiid, SkinControl* ctrl);

// Loads the images and sets the sizes of the window's registered controls from its layout. Rows of kind 9, 10
// and 17, rows the layout lacks and rows without a control or without a control window are skipped. Each control
// first gets the row's caption style. With a layout image id the control loads its images and takes their size, unless the id is 0 or the control keeps the
// layout size, in which case it takes SizeX x SizeY.
void ApplySkinLayout(int window, const WindowLayout& layout);
// Moves the window's registered controls (with a window; kind 17 excepted) to the layout's positions.
void MoveSkinControls(int window, const WindowLayout& layout);

// The same two operations on the window's loaded layout from the set installed below; nothing happens while no
// set is installed.
void ApplySkinLayout(int window);
void MoveSkinControls(int window);

// The application's loaded layouts, one per window number (it owns them for the whole run). Null uninstalls.
void SetSkinLayouts(std::span<const WindowLayout, kSkinWindowCount> layouts);
void ClearSkinLayouts();
// The installed layout of a window; null without an installed set or for a number outside 0 to 13.
const WindowLayout* LoadedSkinLayout(int window);
