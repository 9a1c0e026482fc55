// The partner arranges this program's windows: shows and closes them by
// their identifier names and moves and sizes them.
#include "remote/QBCommIO.h"

#include "base/Strings.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogTools.h"
#include "dialog/TermWindow.h"
#include "remote/BatchComm.h"
#include "remote/QBComm.h"

namespace {

// Compares the two names with EqualCap_Strings; every name lookup in this file goes through it.
bool Named(std::string_view name, std::string_view wanted) {
  return EqualCap_Strings(StrRef(name), StrRef(wanted));
}

// Every open dialog of this identifier name.
template <typename Action>
void ForDialogs(std::string_view name, Action action) {
  // Walks the dialog list from the root's successor and skips closed dialogs; every open dialog
  // with a matching name gets the action, so one name can reach several dialogs.
  for (DialogPtr d = RootDialog_ModDialogTools.Next; d != nullptr; d = d->Next) {
    if (d->Open && Named(std::string_view(d->IdName), name)) action(d);
  }
}

void ShowOrClose(bool show) {
  std::string name;
  // Takes names until the reader fails, so one command can name many windows. "Notebook" and "All"
  // are tested before the dialog list, and a name that matches nothing is ignored without an
  // error.
  while (GetNextString_BatchComm(name, 79)) {
    if (Named(name, "Notebook")) {
      if (show) DoOpen_TermWindow();
      else Close_TermWindow();
    } else if (Named(name, "All")) {
      Installed_QBComm().allWindows(show);
    } else {
      ForDialogs(name, [show](DialogPtr d) {
        if (show) Show_ModDialog(d);
        else Close_ModDialog(d);
      });
    }
  }
}

}  // namespace

void ShowWindow_QBCommIO() {
  ShowOrClose(true);
  // The reply is started only after every name is handled, and it says "Done" whether or not any
  // name matched.
  StartReply_BatchComm("ShowWindow  Done");
}

void CloseWindow_QBCommIO() {
  ShowOrClose(false);
  StartReply_BatchComm("CloseWindow  Done");
}

void SetWindow_QBCommIO() {
  std::string name;
  int32_t place[4] = {};
  bool read = GetNextString_BatchComm(name, 79);
  // The && stops the chain at the first failed read, so no argument after it is consumed.
  for (int32_t& value : place) read = read && GetNextNumber_BatchComm(value, 0, INT32_MAX);
  if (!read) {
    // A negative number is a syntax error too.
    StartReply_BatchComm("SetWindow  ");
    // Replaces whatever code the failed reader set, so every bad argument gives the syntax reply.
    Error_BatchComm = kSyntax_BatchComm;
    return;
  }
  // "FrameWindow" is left where it is, and no reply is started for it.
  if (Named(name, "FrameWindow")) return;
  if (Named(name, "Notebook")) {
    SetWindowPos_TermWindow(place[0], place[1], place[2], place[3]);
    return;
  }
  ForDialogs(name, [&place](DialogPtr d) { SetWindowPos_ModDialog(d, place[0], place[1], place[2], place[3]); });
}
