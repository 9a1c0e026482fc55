// The calls data-file management makes into the layers above it: modal
// alerts and the file chooser, the clock and the user of automatic names, the
// windows that follow the open data set, the method store and the notebook
// file, and the stimulus-record questions of the repairs. Every field has a
// safe default (the shell's alerts, nothing shown, nothing stored).
#pragma once

#include "base/BaseTypes.h"
#include "base/IOBytes.h"
#include "tree/DataFile.h"
#include "tree/Tree.h"

#include <cstdint>
#include <string>

// What the windows above learn about the open data set.
enum class FileEvent_FileIO : uint8_t {
  Opened,        // a data set became current (Replay, Parameters, remote partners)
  Closed,        // the data set was closed (display buffers, Replay, Markers)
  Merged,        // another data set was merged into the open one
  Updated,       // the stored files changed (remote partners)
  WindowsReset,  // online control, store switch, Markers and Parameters refresh
  MenusChanged,  // the File menu and the menu bar
};

struct DateTime_FileIO {
  int32_t year, month, day, hour, minute, second;
};

struct UiHooks_FileIO {
  void (*okAlert)(StrRef text);
  // Buttons with an empty title are hidden; default 0..3; answer 1..3.
  int32_t (*choice)(StrRef text, StrRef title1, StrRef title2, StrRef title3, int32_t defaultButton);
  // The text and the words of the last file result.
  void (*ioErrorAlert)(StrRef text);
  void (*beep)();
  // The system file dialog (filter "*.dat", the mode bits of FileSelect; with
  // kCallerAsks_FileSelect it never asks to replace an existing file).
  bool (*selectFile)(StrVar path, StrRef filter, uint16_t mode, StrRef prompt);
  bool (*optionKeyDown)();
  // The notebook: text with or without the line end, and highlighted lines.
  void (*write)(StrRef text, bool lineEnd);
  void (*writeAlertLine)(StrRef text);
};

struct NeighbourHooks_FileIO {
  void (*notify)(FileEvent_FileIO event, bool isNew, bool writable);
  DateTime_FileIO (*now)();
  void (*getUsername)(StrVar name);
  bool (*isAdmin)();
  bool (*isReadOnlyUser)();
  // Method store of the data set (blocks of int32 length + bytes).
  bool (*appendMethods)(void* store, StrRef dataFileName, StrVar message);
  bool (*storeMethodsToBundle)(void* store, ByteFile& file, int32_t position, int32_t& length, StrVar message);
  bool (*storeMethodsToFile)(void* store, StrRef path, StrVar message);
  bool (*loadMethods)(void* store, StrRef dataFileName, ByteFile& file, const BundleHeader& header, bool inBundle,
                      StrVar message);
  int32_t (*methodEntries)(void* store);
  void (*deleteMethod)(void* store, int32_t index);
  void (*closeMethodFile)(void* store);
  // Notebook text stored with the data file ("NotebookAutoStore").
  bool (*appendNotebook)(ByteFile& file, int32_t position, int32_t& length);
  void (*saveNotebook)(StrRef path);
  bool (*loadNotebook)(StrRef dataPath, ByteFile& file, const BundleHeader& header, bool fromBundle);
  void (*clearNotebook)();
  // Stimulus records: the samples a channel of a stimulation records (0 = the
  // channel stores no AD trace, -1 = no DA source), and the holding repairs.
  // The defaults read the records of StimTreeMin (datafile/FileIORepairs).
  int32_t (*channelPoints)(TreeNode stimulation, TreeNode channel);
  // FALSE when the holding cannot be told: the repair then leaves every
  // holding as stored.
  bool (*oldTraceHolding)(TreeNode trace, int32_t sweepCount, TreeNode stimulation, double& holding);
  // DA channel 0..15 with DA mode 1 and its holding; FALSE for other channels.
  bool (*channelDaHolding)(TreeNode channel, int32_t& daChannel, double& holding);
  // The input (AD channel or digital bit) of the trace's recording channel;
  // FALSE when the channel or its record cannot be read.
  bool (*traceInput)(TreeNode trace, TreeNode stimulation, int32_t& input);
  // Trace kind and display slot (trace count) of a trace, the default counts
  // of a sweep's unassigned traces, and the names of trace kinds: the dialog
  // helpers' by default.
  void (*assignTraceKind)(TreeNode series, TreeNode sweep, TreeNode trace, TreeNode stimulation);
  void (*assignDefaultTraceCounts)(TreeNode sweep);
  void (*traceKindName)(uint8_t kind, int32_t enumerator, StrVar name);
  // Moves the amplifier state embedded in an older series into a state entry
  // of its record in the amplifier-state tree `amplTree`.
  bool (*moveStates)(Tree amplTree, TreeNode series, TreeNode amplSeries);
  void (*mapTrace)(TreeNode trace);
  // The amplifier's trace-kind code of a trace that is one of its monitors;
  // FALSE (the default) for any other trace, which is then classified by its
  // AD channel.
  bool (*amplifierCode)(TreeNode series, TreeNode trace, int32_t& code);
  // Start-up file dialog: is the Control window to come to the front.
  void (*controlToFront)();
  // The stimulus tree of a loaded data set gets its derived values.
  void (*stimulusLoaded)(TreeNode stimRoot);
  // Before the final store: analysis methods no stimulation refers to go.
  void (*cleanAssignedPool)();
};

// nullptr fields restore the defaults.
void InstallUiHooks_FileIO(const UiHooks_FileIO& hooks);
void InstallNeighbourHooks_FileIO(const NeighbourHooks_FileIO& hooks);
const UiHooks_FileIO& Ui_FileIO();
const NeighbourHooks_FileIO& Neighbours_FileIO();

// While the program state's alerts are off (a remote command, an export) the
// alerts and questions write their words to the notebook and keep them
// instead of waiting for a click (a question takes its default button);
// TakeQuietAlert_FileIO gives the last such words and forgets them.
void OkAlert_FileIO(StrRef text);
int32_t Choice_FileIO(StrRef text, StrRef title1, StrRef title2, StrRef title3, int32_t defaultButton);
void IOErrorAlert_FileIO(StrRef text);
std::string TakeQuietAlert_FileIO();
void Write_FileIO(StrRef text);
void WriteLine_FileIO(StrRef text);
void WriteAlertLine_FileIO(StrRef text);
