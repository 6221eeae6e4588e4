#pragma once
// Dialog templates: a window's size, caption and style and the table of its controls, each
// with an id, a kind, a rectangle in dialog units, a text, style flags and resize anchors.
// Templates are plain constant data; CDialogWindow builds the window from one.
#include <initializer_list>
#include <vector>

namespace ui {

enum class ControlKind {
    Label,            // static text; word-wrapped unless kNoWrap
    GroupBox,         // frame with a title; drawn below the other controls, never takes clicks
    Button,           // push button
    DefButton,        // default push button (Enter presses it)
    OwnerDrawButton,  // push button drawn by its owner: a CGlyphButton
    IconButton,       // push button showing an icon the owner sets
    CheckBox,
    Edit,             // one-line edit; kMultiLine makes it a multi-line edit
    RichEdit,         // multi-line text box (shown as plain text)
    DropList,         // combo box without an edit field
    DropDown,         // combo box with an edit field
    ListBox,
    Progress,         // progress bar, range 0..100, no text
    HScrollBar,
    VScrollBar,
    Icon,             // static picture the owner sets
    LinkButton,       // hyperlink that opens its target (set by the owner)
    Custom,           // empty placeholder, replaced by the owner with SubclassDlgItem
};

// Control style flags (several combine).
enum ControlStyle : unsigned {
    kNoStyle = 0,
    kCentre = 1u << 0,      // text centred horizontally
    kRight = 1u << 1,       // text right-aligned
    kVCentre = 1u << 2,     // label text centred vertically
    kNoWrap = 1u << 3,      // label text on one line
    kSunken = 1u << 4,      // sunken border (labels)
    kBorder = 1u << 5,      // plain border (labels)
    kMultiLine = 1u << 6,   // edit: several lines
    kReadOnly = 1u << 7,    // edit: not editable
    kWantReturn = 1u << 8,  // multi-line edit: Enter starts a new line instead of pressing OK
    kPassword = 1u << 9,
    kSorted = 1u << 10,     // list box / combo box keep their items sorted
    kMultiSelect = 1u << 11,  // list box: each click toggles an item
    kDisabled = 1u << 12,
    kHidden = 1u << 13,
    kVScroll = 1u << 14,
};

// Share, in percent, of the window's growth by which a corner moves.
struct Anchor {
    int x = 0;
    int y = 0;
};

struct ControlTemplate {
    int id = 0;
    ControlKind kind = ControlKind::Label;
    int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
    const char* text = "";
    unsigned style = kNoStyle;
    Anchor topLeft{};
    Anchor bottomRight{};
};

// Window style flags of a template.
enum DialogStyle : unsigned {
    kPopup = 0,
    kCaption = 1u << 0,      // title bar (with close box)
    kResizable = 1u << 1,    // sizing border
    kMinimizeBox = 1u << 2,
    kMaximizeBox = 1u << 3,
    kCentred = 1u << 4,      // centred on the screen when created
    kModalFrame = 1u << 5,   // dialog frame; without a caption the window draws it itself
    kVisible = 1u << 6,      // shown at creation
};

struct DialogTemplate {
    int id = 0;
    int cx = 0, cy = 0;  // client size, dialog units
    const char* caption = "";
    unsigned style = kPopup;
    std::vector<ControlTemplate> controls;
};

// Width of the frame a captionless modal-frame window draws around its client area, px.
constexpr int kDialogFrameWidth = 3;

}  // namespace ui
