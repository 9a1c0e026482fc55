// The partner has the current target exported into a file it names. The
// file and everything the export makes beside it (the temporary file, the
// waves' folder, the data set's tree files) land only inside the configured
// folders and never through a link, and no alert or file dialog waits for a
// person while the partner waits for the reply.
#include "remote/QBCommIO.h"

#include <cctype>
#include <cstring>

#include "base/Strings.h"
#include "datafile/FilePaths.h"
#include "export/ExpBase.h"
#include "export/Export.h"
#include "platform/FileConfine.h"
#include "remote/BatchComm.h"
#include "remote/QBCommProcs.h"
#include "settings/Setup.h"
#include "tree/RunState.h"

namespace {

std::string UpperExport(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The export's own switches, as they were before the partner's export.
class PartnerExport {
 public:
  explicit PartnerExport(bool overwrite)
      : alerts(State_StimBase.alertsAllowed),
        dialogs(State_StimBase.dialogsAllowed),
        overwrite(State_ExpBase.AutoOverwrite),
        named(State_ExpBase.IsProtExport),
        confined(PartnerFolders_QBCommProcs()) {
    State_StimBase.alertsAllowed = State_StimBase.dialogsAllowed = false;
    State_ExpBase.AutoOverwrite = overwrite;
    // The file is the one named, not one made from the data file's name.
    State_ExpBase.IsProtExport = true;
  }
  ~PartnerExport() {
    State_StimBase.alertsAllowed = alerts;
    State_StimBase.dialogsAllowed = dialogs;
    State_ExpBase.AutoOverwrite = overwrite;
    State_ExpBase.IsProtExport = named;
  }
  PartnerExport(const PartnerExport&) = delete;
  PartnerExport& operator=(const PartnerExport&) = delete;

 private:
  bool alerts, dialogs, overwrite, named;
  Confinement_FileConfine confined;
};

}  // namespace

void Export_QBCommIO() {
  std::string word, name;
  if (!GetNextString_BatchComm(word, 31) || !GetNextString_BatchComm(name, 255) || name.empty()) {
    Error_BatchComm = kSyntax_BatchComm;
    return;
  }
  const std::string upper = UpperExport(word);
  if (upper != "OVERWRITE" && upper != "NOOVERWRITE") {
    Error_BatchComm = kSyntax_BatchComm;
    return;
  }
  ExportState& x = State_ExpBase;
  std::string path = name;
  if (FolderPart_FilePaths(name).empty()) {
    std::string folder = FolderPart_FilePaths(std::string_view(x.FileName, strnlen(x.FileName, sizeof x.FileName)));
    if (folder.empty()) {
      const SettingsRecord& s = Settings_Setup;
      folder = FolderPart_FilePaths(std::string_view(s.DataFile, strnlen(s.DataFile, sizeof s.DataFile)));
    }
    path = folder + name;
  }
  StartReply_BatchComm("Export  ");
  // An export may replace a file: it writes only where the partner may.
  if (!PartnerPath_QBCommIO(path)) {
    OutputString_BatchComm += "error: Export file outside the permitted folders: \"" + path + "\"";
    return;
  }
  Put_FilePaths(x.FileName, path);
  {
    PartnerExport quiet(upper == "OVERWRITE");
    DoExport_Export();
  }
  if (x.Error.empty()) OutputString_BatchComm += "Done";
  else OutputString_BatchComm += "error: " + x.Error;
}
