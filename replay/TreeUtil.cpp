/*
 * Draws a tree as columns of labelled boxes, one column per level, with connecting lines and fold
 * knots, and moves a selection through it by key and mouse events. A TreeViewDescriptor carries
 * the geometry set by Initialize_TreeUtil, the range of levels shown, the node drawn first and the
 * selected node's row and level. Initialize_TreeUtil must succeed first, since it sets ready;
 * InitSelect_TreeUtil then draws and places the selection, Process_TreeUtil handles each event and
 * Close_TreeUtil frees the descriptor. Rows run downward from topRowPosition, columns rightward
 * from firstShownLevel; steps past an edge redraw the view from the new selection.
 */
#include "replay/TreeUtil.h"

#include "base/Decode.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "shell/GraphicsOutput.h"
#include "shell/MacEnv.h"
#include "shell/Mouse.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

constexpr RGBColor kBlack{0, 0, 0};
constexpr RGBColor kWhite{0xFFFF, 0xFFFF, 0xFFFF};
// Fills for nodes the icon procedure flags as special: red, and blue when selected.
constexpr RGBColor kSpecial{0xFFFF, 0, 0};
constexpr RGBColor kSpecialSelected{0, 0, 0xFFFF};

using View = TreeViewDescriptor;

// --- tree shape --------------------------------------------------------------

TreeNode Sibling(TreeNode node, int32_t step) {
  TreeNode parent = GetParent_Tree(node);
  if (parent == nullptr) return nullptr;
  const int32_t i = GetEntry_Tree(node) + step;
  return i >= 1 && i <= Entries_Tree(parent) ? Get_Tree(parent, i) : nullptr;
}

// The node after (before) the subtree of `node`: its next (previous) sister
// or that of its nearest ancestor that has one.
TreeNode Skip(TreeNode node, int32_t step) {
  for (TreeNode n = node; n != nullptr; n = GetParent_Tree(n)) {
    if (TreeNode s = Sibling(n, step); s != nullptr) return s;
  }
  return nullptr;
}

bool Visible(TreeNode node) {
  for (TreeNode a = GetParent_Tree(node); a != nullptr; a = GetParent_Tree(a))
    if (!GetShowChildren_Tree(a)) return false;
  return true;
}

bool Open(TreeNode node, bool visibleOnly) {
  return Entries_Tree(node) > 0 && (!visibleOnly || GetShowChildren_Tree(node));
}

// Rows of a node that is visible.
int32_t RowsOfVisible(const View& v, TreeNode node, int32_t level) {
  if (level > v.lastShownLevel) return 0;
  if (level == v.lastShownLevel || !GetShowChildren_Tree(node)) return 1;
  const int32_t k = Entries_Tree(node);
  if (k == 0) return level >= v.firstShownLevel ? 1 : 0;
  int32_t rows = 0;
  for (int32_t i = 1; i <= k; ++i) rows += RowsOfVisible(v, Get_Tree(node, i), level + 1);
  return rows;
}

// The next (step +1) or previous (step -1) node on the node's level in
// depth-first order across parents, and the rows passed on the way. Nodes
// inside folded subtrees are passed over when only visible ones count.
TreeNode SameLevel(const View& v, TreeNode node, int32_t step, bool visibleOnly, int32_t& rows) {
  const int32_t level = GetLevel_Tree(node);
  // The rows come out as the row distance from node to result: forward they count the node and
  // what is passed, backward what is passed and the result.
  rows = step > 0 ? Rows_TreeUtil(v, node, level) : 0;
  TreeNode n = Skip(node, step);
  while (n != nullptr) {
    const int32_t l = GetLevel_Tree(n);
    if (l == level) {
      if (step < 0) rows += Rows_TreeUtil(v, n, level);
      return n;
    }
    // A node above the level is entered from its first child forward or its last child backward,
    // unless it is empty or, when only visible nodes count, folded; such nodes are passed with
    // their rows.
    if (l < level && Open(n, visibleOnly)) {
      n = Get_Tree(n, step > 0 ? 1 : Entries_Tree(n));
      continue;
    }
    rows += Rows_TreeUtil(v, n, l);
    n = Skip(n, step);
  }
  return nullptr;
}

// Depth-first, the first node on level under node, or nullptr when node is already deeper or none
// lies there.
TreeNode FirstAtLevel(TreeNode node, int32_t level) {
  if (GetLevel_Tree(node) == level) return node;
  if (GetLevel_Tree(node) > level) return nullptr;
  for (int32_t i = 1; i <= Entries_Tree(node); ++i)
    if (TreeNode n = FirstAtLevel(Get_Tree(node, i), level); n != nullptr) return n;
  return nullptr;
}

// --- drawing -----------------------------------------------------------------

double X(const View& v, int32_t level) { return ColumnX_TreeUtil(v, level); }
double Y(const View& v, int32_t row) { return RowY_TreeUtil(v, row); }

void Ink(const View& v, const RGBColor& c) { SetRGBForeColor_Graphics(v.window, c); }

void Line(const View& v, double x0, double y0, double x1, double y1) {
  Ink(v, v.lineColor);
  Line_Graphics(v.window, x0, y0, x1, y1);
}

void ShowField(View& v, TreeNode node, bool selected, int32_t level, int32_t row) {
  // Records the row where InitSelect_TreeUtil's sought node is drawn.
  if (node == v.soughtNode) v.foundRow = row;
  char label[41] = {};
  char number[41] = {};
  bool special = false;
  v.iconProc(node, level, v.userData, StrVar(label), StrVar(number), special);
  const double x = X(v, level);
  const double y = Y(v, row);
  if (level > 0) {
    // Without a number from the icon procedure the entry index is shown, as " 3" for a third
    // child; the root shows none.
    if (number[0] == '\0') {
      Assign_Strings(number, " ");
      char index[16] = {};
      Integer_Decode(GetEntry_Tree(node), index, 0);
      Concat_Strings(number, index);
    }
    Line(v, x - v.mWidth, y + v.halfLine, x, y + v.halfLine);
  } else {
    number[0] = '\0';
  }
  const double room = v.iconWidth - v.numberWidth - v.halfM;
  // The label is cut one character at a time until it fits beside the number, keeping at least one
  // character.
  while (Length_Strings(label) > 1 && TextWidth_Graphics(v.window, label) > room)
    label[Length_Strings(label) - 1] = '\0';
  const RGBColor fill = special ? (selected ? kSpecialSelected : kSpecial) : (selected ? v.selectColor : v.iconColor);
  Ink(v, fill);
  FilledRectangle_Graphics(v.window, x, y - 1.4 * v.pixelHeight, x + v.iconWidth, y + v.lineHeight);
  if (v.monochrome && !selected) {
    Ink(v, kBlack);
    Rectangle_Graphics(v.window, x, y - 1.4 * v.pixelHeight, x + v.iconWidth, y + v.lineHeight);
  }
  if (GetMark_Tree(node)) SetInvertedText_Graphics(v.window, true);
  Ink(v, v.textColor);
  SetRGBBackColor_Graphics(v.window, kWhite);
  Text_Graphics(v.window, x + v.halfM, y + v.textRaise, label);
  const double numberRight = x + v.iconWidth - v.halfM;
  Text_Graphics(v.window, numberRight - TextWidth_Graphics(v.window, number), y + v.textRaise, number);
  SetInvertedText_Graphics(v.window, false);
  Ink(v, v.lineColor);
  SetRGBBackColor_Graphics(v.window, v.backColor);
}

// The knot is cleared and drawn as a triangle: pointing down when the children are shown, pointing
// right when they are folded.
void Knot(const View& v, double x, double y, bool shown) {
  Ink(v, v.backColor);
  FilledRectangle_Graphics(v.window, x - v.knotHalfWidth, y - v.knotHalfHeight, x + v.knotHalfWidth,
                           y + v.knotHalfHeight);
  if (shown) {
    const double base = y + v.knotHalfHeight - v.pixelHeight;
    const double left = x - v.knotHalfWidth - v.pixelWidth;
    const double right = x + v.knotHalfWidth + v.pixelWidth;
    const double apex = base - v.knotHalfHeight - v.pixelHeight;
    Line(v, left, base, right, base);
    Line(v, right, base, x, apex);
    Line(v, x, apex, left, base);
  } else {
    const double left = x - v.knotHalfWidth + 2 * v.pixelWidth;
    const double apex = left + v.knotHalfWidth;
    Line(v, left, y - v.knotHalfHeight, left, y + v.knotHalfHeight);
    Line(v, left, y + v.knotHalfHeight, apex, y);
    Line(v, apex, y, left, y - v.knotHalfHeight);
  }
}

// Draws the node at drawingRow and, when unfolded and above the last shown level, its children
// from the same row on, joined by a vertical line from one child's middle to the next. A node on
// the last shown level with children gets a stub and, when deeper levels exist, a knot.
void SubTree(View& v, int32_t level, TreeNode node) {
  if (node == nullptr || level > v.lastShownLevel) return;
  ShowField(v, node, false, level, v.drawingRow);
  const int32_t k = Entries_Tree(node);
  const double x = X(v, level + 1) - v.mWidth;
  const double yc = Y(v, v.drawingRow) + v.halfLine;
  const bool shown = GetShowChildren_Tree(node);
  if (k > 0 && level == v.lastShownLevel) {
    Line(v, x - v.mWidth, yc, x, yc);
    if (level < v.lastLevel) {
      if (shown) Line(v, x, yc, x + v.mWidth, yc);
      Knot(v, x, yc, shown);
    }
    ++v.drawingRow;
    return;
  }
  if (k > 0) {
    Line(v, x - v.mWidth, yc, x, yc);
    Knot(v, x, yc, shown);
    if (!shown) {
      ++v.drawingRow;
      return;
    }
    double previous = yc;
    // Children stop when the rows are used up; more sisters below get a line running off the last
    // row.
    for (int32_t i = 1; i <= k && v.drawingRow <= v.rowCount; ++i) {
      const double childMiddle = Y(v, v.drawingRow) + v.halfLine;
      if (i > 1) Line(v, x, previous, x, childMiddle);
      SubTree(v, level + 1, Get_Tree(node, i));
      previous = childMiddle;
      if (v.drawingRow >= v.rowCount && i < k) {
        Line(v, x, childMiddle, x, 0.0);
        break;
      }
    }
    return;
  }
  ++v.drawingRow;
}

// The whole view from `from`; returns the top node.
TreeNode Display(View& v, TreeNode from) {
  Ink(v, v.lineColor);
  SetRGBBackColor_Graphics(v.window, v.backColor);
  ClearWindow_Graphics(v.window);
  v.drawingRow = 1;
  TreeNode n = from;
  while (n != nullptr && GetLevel_Tree(n) > v.lastShownLevel) n = GetParent_Tree(n);
  while (n != nullptr && GetLevel_Tree(n) > v.firstShownLevel && GetEntry_Tree(n) == 1) n = GetParent_Tree(n);
  v.topNode = n;
  // Per level, the last node drawn and its row middle: a sister below it is joined by a line from
  // there, and a sister whose predecessor was not drawn gets a line from y 1.0.
  TreeNode lastNode[MaxLevels_Tree] = {};
  double lastMiddle[MaxLevels_Tree] = {};
  TreeNode walked = nullptr;
  double walkedMiddle = 0;
  while (n != nullptr && v.drawingRow <= v.rowCount) {
    int32_t level = GetLevel_Tree(n);
    // Nodes above the first shown level are not drawn; the walk goes to their first descendant on
    // that level, or past them.
    if (level < v.firstShownLevel) {
      TreeNode first = FirstAtLevel(n, v.firstShownLevel);
      n = first != nullptr ? first : Skip(n, 1);
      continue;
    }
    const double middle = Y(v, v.drawingRow) + v.halfLine;
    const double column = X(v, level) - v.mWidth;
    if (GetEntry_Tree(n) > 1 && GetParent_Tree(n) != nullptr) {
      const bool fromSister = level < MaxLevels_Tree && lastNode[level] == Sibling(n, -1);
      Line(v, column, fromSister ? lastMiddle[level] : 1.0, column, middle);
    } else if (level > 0) {
      Line(v, column - v.halfM, middle, column, middle);
    }
    if (level < MaxLevels_Tree) {
      lastNode[level] = n;
      lastMiddle[level] = middle;
    }
    walked = n;
    walkedMiddle = middle;
    SubTree(v, level, n);
    n = Skip(n, 1);
  }
  if (walked != nullptr && v.drawingRow > v.rowCount && Sibling(walked, 1) != nullptr) {
    const double column = X(v, GetLevel_Tree(walked)) - v.mWidth;
    Line(v, column, walkedMiddle, column, 0.0);
  }
  return v.topNode;
}

// Redraws from the top node unless nothing of it reaches the first shown level.
void ShowTree(View& v) {
  TreeNode top = v.topNode;
  if (top == nullptr) return;
  if (GetLevel_Tree(top) < v.firstShownLevel && FirstAtLevel(top, v.firstShownLevel) == nullptr) {
    WriteAlertLine_TermIO("No visible descendants");
    return;
  }
  Display(v, top);
}

// --- steps -------------------------------------------------------------------

enum class Direction : uint8_t { Left, Right, Up, Down };

// outOfView: the target exists but lies beyond the shown rows or levels; notMoved: the selection
// stayed; childrenHidden: a right step met folded children.
struct StepResult {
  bool outOfView = false;
  bool notMoved = true;
  bool childrenHidden = false;
};

// Callers set newRow first; the new selection is drawn highlighted there.
void Take(View& v, TreeNode& selection, TreeNode target, int32_t level, StepResult& r) {
  selection = target;
  v.selectedLevel = level;
  v.selectedRow = v.newRow;
  r.notMoved = false;
  ShowField(v, selection, true, level, v.selectedRow);
}

// One step; TRUE when there is nothing to move to.
bool SelectNew(View& v, TreeNode& selection, Direction direction, double mx, double my, bool mouse, bool scroll,
               StepResult& r) {
  r = StepResult{};
  const int32_t level = v.selectedLevel;
  const int32_t row = v.selectedRow;
  switch (direction) {
    case Direction::Left: {
      // With the mouse, a step is taken only when the pointer lies past the selection in that
      // direction, here left of its column.
      if (mouse && !(mx < X(v, level))) return true;
      TreeNode parent = GetParent_Tree(selection);
      if (parent == nullptr || level <= v.leftmostLevel) return true;
      const int32_t newLevel = level - 1;
      if (newLevel >= v.firstShownLevel) {
        ShowField(v, selection, false, level, row);
        int32_t before = 0;
        // The parent shares the row of its first child, so its row is the selection's less the
        // rows of earlier sisters: a third child on row 7 after two one-row sisters gives row 5.
        for (int32_t i = 1; i < GetEntry_Tree(selection); ++i) before += Rows_TreeUtil(v, Get_Tree(parent, i), level);
        v.newRow = row - before;
        if (v.newRow < 1) {
          Display(v, parent);
          v.newRow = 1;
        }
      } else if (scroll) {
        --v.firstShownLevel;
        --v.lastShownLevel;
        v.newRow = 1;
        Display(v, parent);
      } else {
        r.outOfView = true;
        return false;
      }
      Take(v, selection, parent, newLevel, r);
      return false;
    }
    case Direction::Right: {
      if (mouse && !(mx > X(v, level) + v.levelPitch)) return true;
      const int32_t k = Entries_Tree(selection);
      if (k > 0 && !GetShowChildren_Tree(selection)) {
        r.childrenHidden = true;
        return true;
      }
      if (k == 0 || level >= v.lastLevel) return true;
      TreeNode child = Get_Tree(selection, 1);
      const int32_t newLevel = level + 1;
      if (newLevel <= v.lastShownLevel) {
        ShowField(v, selection, false, level, row);
        // The first child is drawn on its parent's row.
        v.newRow = row;
      } else if (scroll) {
        ++v.firstShownLevel;
        ++v.lastShownLevel;
        v.newRow = 1;
        Display(v, child);
      } else {
        r.outOfView = true;
        return false;
      }
      Take(v, selection, child, newLevel, r);
      return false;
    }
    case Direction::Up: {
      if (mouse && !(my > Y(v, row) + v.lineHeight)) return true;
      int32_t d = 0;
      TreeNode target = SameLevel(v, selection, -1, true, d);
      if (target == nullptr) return true;
      // A target above row 1 is reported outOfView; with scrolling the view is also redrawn with
      // it on row 1.
      if (row - d < 1) {
        r.outOfView = true;
        if (!scroll) return false;
        v.newRow = 1;
        Display(v, target);
      } else {
        ShowField(v, selection, false, level, row);
        v.newRow = row - d;
      }
      Take(v, selection, target, level, r);
      return false;
    }
    case Direction::Down: {
      if (mouse && !(my < Y(v, row))) return true;
      int32_t d = 0;
      TreeNode target = SameLevel(v, selection, 1, true, d);
      if (target == nullptr) return true;
      // A target that would fall on or past the last row is reported outOfView; with scrolling it
      // is redrawn on row 1.
      if (row + d >= v.rowCount) {
        r.outOfView = true;
        if (!scroll) return false;
        v.newRow = 1;
        Display(v, target);
      } else {
        ShowField(v, selection, false, level, row);
        v.newRow = row + d;
      }
      Take(v, selection, target, level, r);
      return false;
    }
  }
  return true;
}

void DrawSelected(View& v, TreeNode selection) { ShowField(v, selection, true, v.selectedLevel, v.selectedRow); }

void StartOrEnd(View& v, TreeNode& selection, bool last) {
  int32_t rows = 0;
  // The level is walked through folded subtrees too, and the view is redrawn with the first or
  // last node on row 1.
  TreeNode n = selection;
  for (TreeNode next = SameLevel(v, n, last ? 1 : -1, false, rows); next != nullptr;
       next = SameLevel(v, n, last ? 1 : -1, false, rows))
    n = next;
  selection = n;
  Display(v, n);
  v.selectedRow = 1;
  DrawSelected(v, selection);
}

void Page(View& v, TreeNode& selection, bool down) {
  // Down counts from the selected row, up from 1, and each step adds at least one row, so the new
  // selection lies about a window's worth of rows away.
  int32_t count = down ? v.selectedRow : 1;
  TreeNode n = selection;
  while (count < v.rowCount) {
    int32_t rows = 0;
    TreeNode next = SameLevel(v, n, down ? 1 : -1, false, rows);
    if (next == nullptr) break;
    count += std::max(rows, 1);
    n = next;
  }
  selection = n;
  Display(v, n);
  v.selectedRow = 1;
  DrawSelected(v, selection);
}

// Steps up or down toward y until the row holding y is reached.
void MatchY(View& v, TreeNode& selection, double y, bool scroll) {
  const bool up = y > Y(v, v.selectedRow) + v.lineHeight;
  // The guard bounds the walk; it ends when nothing moves, the target is off view, or the row
  // stops changing.
  for (int32_t guard = 0; guard < 100000; ++guard) {
    const int32_t before = v.selectedRow;
    StepResult r;
    if (SelectNew(v, selection, up ? Direction::Up : Direction::Down, 0.0, y, true, scroll, r)) return;
    if (r.notMoved || r.outOfView) return;
    if (up ? v.selectedRow <= 1 : v.selectedRow == before) return;
  }
}

void FindEntryByMouse(View& v, TreeNode& selection, double x, double y) {
  const double column = X(v, v.selectedLevel);
  // Right of the column: steps right, stepping vertically toward the pointer where children are
  // folded, then matches the row; if a right step was refused for room, one scrolling right step
  // follows the row match.
  if (x > column + v.levelPitch) {
    bool refusedRight = false;
    StepResult r;
    for (int32_t guard = 0; guard < MaxLevels_Tree; ++guard) {
      const bool nothing = SelectNew(v, selection, Direction::Right, x, y, true, false, r);
      if (r.childrenHidden) {
        StepResult vertical;
        const bool up = y > Y(v, v.selectedRow) + v.lineHeight;
        SelectNew(v, selection, up ? Direction::Up : Direction::Down, x, y, true, true, vertical);
        if (vertical.notMoved) break;
        continue;
      }
      if (r.outOfView) refusedRight = true;
      if (nothing || r.notMoved) break;
    }
    MatchY(v, selection, y, !refusedRight);
    if (refusedRight) SelectNew(v, selection, Direction::Right, x, y, false, true, r);
    return;
  }
  // Left of the column: steps left until none is left or the levels scroll; after a scroll the
  // view was redrawn, so no row match follows.
  if (x < column) {
    bool scrolled = false;
    for (int32_t guard = 0; guard < MaxLevels_Tree; ++guard) {
      const int32_t first = v.firstShownLevel;
      StepResult r;
      if (SelectNew(v, selection, Direction::Left, x, y, true, true, r) || r.notMoved) break;
      if (v.firstShownLevel != first) {
        scrolled = true;
        break;
      }
    }
    if (!scrolled) MatchY(v, selection, y, false);
    return;
  }
  MatchY(v, selection, y, true);
}

// The first shown level whose knot lies under x; -1 when none.
int32_t KnotLevel(const View& v, double x) {
  for (int32_t l = v.firstShownLevel; l <= v.lastShownLevel; ++l) {
    // The knot centre of level l, where SubTree draws it: X(l + 1) - mWidth equals X(l) +
    // levelPitch - mWidth.
    const double centre = X(v, l) + v.levelPitch - v.mWidth;
    if (std::fabs(centre - x) <= 1.6 * v.halfM) return l;
  }
  return -1;
}

void ToggleFold(TreeNode node) { SetShowChildren_Tree(node, !GetShowChildren_Tree(node)); }

bool Click(View& v, TreeNode& selection, bool unfold, bool setMark, bool clearMark) {
  double x = 0, y = 0;
  MouseButtons buttons = 0;
  if (!ReadEvent_Mouse(v.window, v.window, x, y, buttons)) return false;
  FindEntryByMouse(v, selection, x, y);
  if (selection == nullptr) return false;
  const int32_t knot = KnotLevel(v, x);
  // A knot is drawn on the row of the parent's first child, so a hit on it selects the parent. A
  // hit within half a line of the row middle toggles the fold and drops any mark change.
  if (knot >= 0) {
    TreeNode parent = GetParent_Tree(selection);
    if (parent != nullptr && GetEntry_Tree(selection) == 1 && v.selectedLevel == knot + 1) {
      ShowField(v, selection, false, v.selectedLevel, v.selectedRow);
      selection = parent;
      --v.selectedLevel;
    }
    if (std::fabs(y - (Y(v, v.selectedRow) + v.halfLine)) <= v.halfLine) {
      setMark = clearMark = false;
      if (Entries_Tree(selection) > 0) {
        ToggleFold(selection);
        ShowTree(v);
      }
      DrawSelected(v, selection);
    }
  }
  // unfold toggles the selection's fold and, when its children then show, steps into the first;
  // otherwise setMark sets the mark and clearMark alone clears it.
  if (unfold) {
    ToggleFold(selection);
    ShowTree(v);
    DrawSelected(v, selection);
    if (GetShowChildren_Tree(selection) && Entries_Tree(selection) > 0) {
      StepResult r;
      SelectNew(v, selection, Direction::Right, 0, 0, false, true, r);
    }
  } else if (setMark || clearMark) {
    SetMark_Tree(selection, setMark);
    DrawSelected(v, selection);
  }
  return true;
}

// Unfolds the parent of the node an unfolding up or down step will reach, so the step can land on
// it.
void ShowParentOf(View& v, TreeNode node) {
  TreeNode parent = node != nullptr ? GetParent_Tree(node) : nullptr;
  if (parent == nullptr || GetShowChildren_Tree(parent)) return;
  SetShowChildren_Tree(parent, true);
  ShowTree(v);
}

}  // namespace

// Row 1 lies at topRowPosition and each later row one rowPitch lower.
double RowY_TreeUtil(const TreeViewDescriptor& v, int32_t row) { return v.topRowPosition - v.rowPitch * (row - 1); }

double ColumnX_TreeUtil(const TreeViewDescriptor& v, int32_t level) {
  // No margin when level 0 is shown first: a levelPitch of 0.2 with level 1 shown first puts level
  // 3 at leftMargin + 0.4.
  const double base = v.firstShownLevel == 0 ? 0.0 : v.leftMargin;
  return base + v.levelPitch * (level - v.firstShownLevel);
}

int32_t Rows_TreeUtil(const TreeViewDescriptor& v, TreeNode node, int32_t level) {
  if (level > v.lastShownLevel) return 0;
  // A node inside a folded subtree still counts as one row.
  if (!Visible(node)) return 1;
  return RowsOfVisible(v, node, level);
}

bool Initialize_TreeUtil(TreeViewDescriptor*& view, int32_t firstLevel, int32_t lastLevel, GraphicsWindow window,
                         TreeIconProc iconProc, void* userData, RGBColor iconColor, RGBColor selectColor,
                         RGBColor lineColor, RGBColor backColor) {
  if (view == nullptr) {
    // A new descriptor is made only when the caller passes none; an existing one is reused.
    view = new (std::nothrow) TreeViewDescriptor;
    if (view == nullptr) return false;
  }
  View& v = *view;
  // ready stays FALSE until every check passes, so InitSelect_TreeUtil and Process_TreeUtil refuse
  // a half-set view.
  v.ready = false;
  if (window == nullptr || iconProc == nullptr) return false;
  SetScaling_Graphics(window, 0.0, 0.08, 1.0, 1.0);
  GetResolution_Graphics(window, v.pixelWidth, v.pixelHeight);
  v.selectedRow = v.newRow = v.foundRow = 1;
  v.soughtNode = v.topNode = nullptr;
  v.window = window;
  v.iconProc = iconProc;
  v.userData = userData;
  v.leftmostLevel = std::max(firstLevel, 0);
  v.lastLevel = lastLevel;
  v.firstShownLevel = firstLevel;
  v.selectedLevel = 0;

  const double text = TextHeight_Graphics(window);
  v.mWidth = TextWidth_Graphics(window, "m");
  v.halfM = v.mWidth / 2;
  v.labelWidth = TextWidth_Graphics(window, "Sweep  ") * ScreenFactor_MacEnv;
  v.numberWidth = TextWidth_Graphics(window, "999") * ScreenFactor_MacEnv;
  v.textRaise = 0.29 * text;
  v.iconWidth = v.labelWidth + v.numberWidth + v.mWidth + v.halfM;
  v.lineHeight = 1.39 * text;
  v.halfLine = v.lineHeight / 2;
  v.leftMargin = v.mWidth + v.halfM;
  v.knotHalfWidth = 0.9 * v.halfM;
  v.knotHalfHeight = 0.3 * v.lineHeight;
  v.levelPitch = v.iconWidth + 2 * v.mWidth;
  v.rowPitch = 1.28 * v.lineHeight;
  v.topRowPosition = 1.0 - 0.95 * v.rowPitch;
  // The rows that fit below topRowPosition: a rowPitch of 0.1 gives int(9.5) + 1 = 10.
  v.rowCount = v.rowPitch > 0 ? int32_t(0.95 / v.rowPitch) + 1 : 1;

  // Windows with fewer than two bitplanes draw in black and white whatever colours are passed.
  v.monochrome = GetBitplanes_Graphics(window) < 2;
  v.textColor = kBlack;
  if (v.monochrome) {
    v.iconColor = kWhite;
    v.selectColor = kBlack;
    v.lineColor = kBlack;
    v.backColor = kWhite;
  } else {
    v.iconColor = iconColor;
    v.selectColor = selectColor;
    v.lineColor = lineColor;
    v.backColor = backColor;
  }
  int32_t n = lastLevel - firstLevel + 1;
  while (n > 0 && n * (v.iconWidth + v.mWidth) > 1.0 - v.mWidth + v.iconWidth / 2) --n;
  if (n <= 0) {
    WriteAlertLine_TermIO("Window too small !!!");
    return false;
  }
  v.lastShownLevel = firstLevel + n - 1;
  v.ready = true;
  return true;
}

bool InitSelect_TreeUtil(TreeViewDescriptor* view, TreeNode& top, TreeNode& selection) {
  if (view == nullptr || !view->ready || top == nullptr || selection == nullptr) return false;
  View& v = *view;
  // The draw records the selection's row through foundRow; a selection not drawn is replaced by
  // the top node on row 1.
  v.soughtNode = selection;
  v.foundRow = 0;
  top = Display(v, top);
  v.soughtNode = nullptr;
  if (v.foundRow > 0) {
    v.selectedRow = v.foundRow;
  } else {
    selection = top;
    v.selectedRow = 1;
  }
  v.selectedLevel = GetLevel_Tree(selection);
  DrawSelected(v, selection);
  return true;
}

bool Process_TreeUtil(TreeViewDescriptor* view, TreeNode& top, TreeNode& selection, uint8_t event, bool unfold,
                      bool setMark, bool clearMark) {
  if (view == nullptr || !view->ready || selection == nullptr) return false;
  View& v = *view;
  // The caller's top seeds the view on its first event; afterwards the view's own top node is
  // handed back.
  if (v.topNode == nullptr) v.topNode = top;
  top = v.topNode;
  v.selectedLevel = GetLevel_Tree(selection);
  bool result = true;
  StepResult r;
  int32_t rows = 0;
  switch (static_cast<TreeViewEvent>(event)) {
    case TreeViewEvent::Click:
      result = Click(v, selection, unfold, setMark, clearMark);
      break;
    case TreeViewEvent::Up:
    case TreeViewEvent::Down: {
      const bool down = event == uint8_t(TreeViewEvent::Down);
      if (unfold) ShowParentOf(v, SameLevel(v, selection, down ? 1 : -1, false, rows));
      SelectNew(v, selection, down ? Direction::Down : Direction::Up, 0, 0, false, true, r);
      break;
    }
    case TreeViewEvent::Left:
      SelectNew(v, selection, Direction::Left, 0, 0, false, true, r);
      // With unfold, a left step folds the node it lands on.
      if (unfold && !r.notMoved && Entries_Tree(selection) > 0) {
        SetShowChildren_Tree(selection, false);
        ShowTree(v);
        DrawSelected(v, selection);
      }
      break;
    case TreeViewEvent::Right:
      // With unfold, folded children are shown before the step right.
      if (unfold && Entries_Tree(selection) > 0 && !GetShowChildren_Tree(selection)) {
        SetShowChildren_Tree(selection, true);
        ShowTree(v);
        DrawSelected(v, selection);
      }
      SelectNew(v, selection, Direction::Right, 0, 0, false, true, r);
      break;
    case TreeViewEvent::First:
    case TreeViewEvent::Last:
      StartOrEnd(v, selection, event == uint8_t(TreeViewEvent::Last));
      break;
    case TreeViewEvent::PageUp:
    case TreeViewEvent::PageDown:
      Page(v, selection, event == uint8_t(TreeViewEvent::PageDown));
      break;
    case TreeViewEvent::Redraw:
      DrawSelected(v, selection);
      break;
    default:
      result = false;
      break;
  }
  top = v.topNode;
  return result;
}

// -1 stands for no view.
int32_t GetLeftLevel_TreeUtil(const TreeViewDescriptor* view) { return view != nullptr ? view->leftmostLevel : -1; }

int32_t GetRightLevel_TreeUtil(const TreeViewDescriptor* view) { return view != nullptr ? view->lastLevel : -1; }

void Close_TreeUtil(TreeViewDescriptor*& view) {
  if (view == nullptr) return;
  delete view;
  view = nullptr;
}
