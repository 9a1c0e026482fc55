// A tree view drawn into one drawing area: one column per tree level, an icon
// per node with a connector to its parent, a knot beside every node whose
// children exist (pointing down while they are shown), the first child in
// its parent's row. One node is selected; step commands, clicks and pages
// move the selection and scroll rows and levels. The view knows nothing of
// the records: an icon procedure gives each node's texts. Folding and marks
// are the tree records' own bits, so every view of a tree agrees on them.
//
// The area is scaled x 0 (left) .. 1 (right), y 0.08 (bottom) .. 1 (top);
// every length below is in those units. Main thread only.
#pragma once

#include "base/BaseTypes.h"
#include "shell/Graphics.h"
#include "tree/Tree.h"

#include <cstdint>

// Fills the node's label (40 characters) and may fill its number text; sets
// `special` for an icon drawn in the special colours. Both texts are empty
// and special FALSE on entry.
using TreeIconProc = void (*)(TreeNode node, int32_t level, void* userData, StrVar label, StrVar number,
                              bool& special);

// The step commands of Process_TreeUtil.
enum class TreeViewEvent : uint8_t {
  Click = 1,
  DoubleClick = 2,  // not handled here: FALSE
  Up = 3,           // previous visible node of the selected level
  Down = 4,         // next visible node of the selected level
  Left = 5,         // parent
  Right = 6,        // first child
  First = 7,
  Last = 8,
  PageUp = 9,
  PageDown = 10,
  Redraw = 11,      // draw the selection selected again
};

struct TreeViewDescriptor {
  GraphicsWindow window = nullptr;
  TreeIconProc iconProc = nullptr;
  void* userData = nullptr;
  RGBColor textColor{0, 0, 0};
  RGBColor lineColor{0, 0, 0};
  RGBColor backColor{0xFFFF, 0xFFFF, 0xFFFF};
  RGBColor iconColor{0xFFFF, 0xFFFF, 0xFFFF};
  RGBColor selectColor{0, 0, 0};
  double labelWidth = 0, numberWidth = 0, textRaise = 0, halfM = 0, iconWidth = 0, lineHeight = 0;
  double halfLine = 0, mWidth = 0, leftMargin = 0, topRowPosition = 0, knotHalfWidth = 0, knotHalfHeight = 0;
  double levelPitch = 0, rowPitch = 0, pixelWidth = 0, pixelHeight = 0;
  int32_t rowCount = 0;
  int32_t drawingRow = 1, selectedRow = 1, newRow = 1, foundRow = 1;
  TreeNode soughtNode = nullptr;
  TreeNode topNode = nullptr;
  int32_t lastLevel = 0;        // deepest level the view may ever show
  int32_t leftmostLevel = 0;    // shallowest level it may scroll to
  int32_t lastShownLevel = 0;   // rightmost column
  int32_t firstShownLevel = 0;  // leftmost column
  int32_t selectedLevel = 0;
  bool monochrome = false;
  bool ready = false;
};

// Lays the view out for the area's present size and font (allocating the
// descriptor when `view` is null) and keeps the colours. FALSE after the
// notebook line "Window too small !!!" when not even one column fits; the
// view then stays not ready until a later layout succeeds.
bool Initialize_TreeUtil(TreeViewDescriptor*& view, int32_t firstLevel, int32_t lastLevel, GraphicsWindow window,
                         TreeIconProc iconProc, void* userData, RGBColor iconColor, RGBColor selectColor,
                         RGBColor lineColor, RGBColor backColor);
// Draws the whole view from `top` and selects `selection` (in its row when it
// was drawn, else it becomes the top node in row 1). FALSE without drawing
// for a view that is not ready or a null node.
bool InitSelect_TreeUtil(TreeViewDescriptor* view, TreeNode& top, TreeNode& selection);
// One step command on the selection. `unfold`, `setMark` and `clearMark`
// qualify it as the Replay window's modifiers do. On return `top` is the
// view's top node. FALSE for a view that is not ready, an unknown code, the
// double click and a click that hit nothing.
bool Process_TreeUtil(TreeViewDescriptor* view, TreeNode& top, TreeNode& selection, uint8_t event, bool unfold,
                      bool setMark, bool clearMark);
// Leftmost and last level; -1 for no view.
int32_t GetLeftLevel_TreeUtil(const TreeViewDescriptor* view);
int32_t GetRightLevel_TreeUtil(const TreeViewDescriptor* view);
void Close_TreeUtil(TreeViewDescriptor*& view);

// --- geometry, for the window and its tests ---

// Row position (bottom of a row's text band) and column of a level.
double RowY_TreeUtil(const TreeViewDescriptor& view, int32_t row);
double ColumnX_TreeUtil(const TreeViewDescriptor& view, int32_t level);
// Rows a node takes when drawn at `level` (0 beyond the last shown level).
int32_t Rows_TreeUtil(const TreeViewDescriptor& view, TreeNode node, int32_t level);
