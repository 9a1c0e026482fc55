// The Solution window's exports: the shown solution as a label (text lines,
// or an Igor text file that lays the lines out as tags of a graph) to a file
// or the notebook, and the edited tree as a listing (base file, date and
// time, one line per solution) to a file or the notebook. Every file export
// proposes the last export's name with its own extension.
#pragma once

#include "base/BaseTypes.h"
#include "tree/Tree.h"

#include <string>
#include <vector>

// The last export's path; empty at start.
extern char ExportFileName_SolutionExport[256];

std::vector<std::string> LabelLines_SolutionExport(TreeNode solution);
std::vector<std::string> IgorLines_SolutionExport(TreeNode solution);
// `now` as yyyy/mm/dd hh:mm:ss.mmm.
std::vector<std::string> ListingLines_SolutionExport(TreeNode root, StrRef baseFile, StrRef now);

// The user's side: the chooser of a new file (path in out; FALSE cancelled),
// the choice alert, a modal alert, the current date and time text.
struct Hooks_SolutionExport {
  bool (*selectFile)(StrVar path, StrRef filter, StrRef prompt);
  int32_t (*choice)(StrRef text, StrRef title1, StrRef title2, StrRef title3, int32_t defaultButton);
  void (*alert)(StrRef text);
  void (*now)(StrVar text);
};
void InstallHooks_SolutionExport(const Hooks_SolutionExport& hooks);

// The name proposed for an export with `extension`: the last export's path,
// else the solution base's, with its extension replaced.
std::string ProposedName_SolutionExport(const std::string& extension);

// The label of `solution` to a ".asc" (igor FALSE) or ".itx" file, appended
// to an existing file or replacing it as the user chooses. TRUE when every
// line reached the file; a line or the closing that fails is reported.
bool LabelToFile_SolutionExport(TreeNode solution, bool igor);
void LabelToNotebook_SolutionExport(TreeNode solution);
// Two copies of the label side by side on one printed page, the second
// smaller; FALSE when the print was cancelled or could not start.
bool LabelToPrinter_SolutionExport(TreeNode solution);
// The listing of the solutions under `root` to a ".list" file or the notebook.
bool ListingToFile_SolutionExport(TreeNode root);
void ListingToNotebook_SolutionExport(TreeNode root);
// The listing printed as text lines; FALSE when the print was cancelled.
bool ListingToPrinter_SolutionExport(TreeNode root);
