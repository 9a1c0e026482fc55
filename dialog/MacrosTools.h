// The program's textual command language: one macro line names a dialog item
// and the value it is to take, a menu entry to choose, or a command key to
// assign. Recording turns each user action into such a line, the player turns
// a line back into the same action, and macro files keep lines under a
// "MACRO-FILE" header. Main thread only.
#pragma once

#include <cstdint>

#include "base/BaseTypes.h"
#include "base/IOBytes.h"
#include "dialog/DialogTypes.h"

using NotifyProc_MacrosTools = bool (*)(const ItemValueRecord& record);

// Why the last decoded line addresses nothing that can be played.
enum class LineFault_MacrosTools : uint8_t {
  None = 0,
  NoDialog = 1,  // the dialog word names no open dialog
  NoItem = 2,    // no addressable item of that name or index
  NoMenu = 3,    // no menu of that internal name
  NoEntry = 4,   // no entry of that name or number
  NoKey = 5,     // a key clause without a recognised key
  BadValue = 6,  // the value text holds no value of the item's type
  TooLong = 7,   // a word beyond its length limit
};

// --- module state ---
extern bool RecordingActive_MacrosTools;
extern bool ExecuteWhileRecord_MacrosTools;
extern bool PlaybackActive_MacrosTools;
extern int32_t MacrosVersion_MacrosTools;
extern int32_t DefMinChars_MacrosTools;
extern LineFault_MacrosTools LastFault_MacrosTools;
// Function keys that menu key lines assigned, by entry number - 1.
extern int32_t TempFKeys_6[32];

// --- life cycle ---
// Start-up values; also installs the recording gate, the recording state and
// the stop of recording into the dialog toolkit's hooks.
void InitModule_MacrosTools();

// --- recording ---
void SetRecordMode_MacrosTools(bool on, NotifyProc_MacrosTools notify, Proc_ModDialog update, Proc_ModDialog relative,
                               StrRef stopDialog, int32_t stopItem);
void SetExecuteMode_MacrosTools();
void SetBeforeRecordProc_MacrosTools(Proc_ModDialog proc);
// The recording gate: FALSE holds an item's action back while recording.
bool DoExecute_MacrosTools(StrRef address, int32_t item);
void RecordMacro_50(DialogPtr dialog, int32_t item);
bool NoNotify_MacrosTools(const ItemValueRecord& record);
void ResetRelativeItem_MacrosTools();

// --- records to lines ---
bool MacroItemToText_MacrosTools(const ItemValueRecord& record, StrVar text);
bool ListPlayback_MacrosTools(const ItemValueRecord& record);
bool ListMacroItem_MacrosTools(const ItemValueRecord& record);
void AppendKey_MacrosTools(EventCode code, uint8_t character, ModifierSet modifiers, bool anyCase, bool frontOnly,
                           bool quoted, StrVar text);
void AlignText_MacrosTools(StrVar text, int32_t column);

// --- playback ---
// Each plays one line and answers FALSE only while recording is on. The
// text is changed: after an item line it begins with the value part.
bool ExecuteString_MacrosTools(StrVar text);
bool ExecuteEvent_MacrosTools(StrVar text);
bool ExecuteKeyString_MacrosTools(StrVar text);
bool DoExecuteString_MacrosTools(StrVar text, bool refuseWhileRecording, bool keyMode, bool allItems);
// Decodes a line; TRUE when the record addresses something (ItemIndex not
// 0). LastFault_MacrosTools tells why not. A key assignment carries its
// any-case and front-only flags in the record.
bool ExtractMacroItem_MacrosTools(StrVar text, ItemValueRecord& record, bool keyMode, bool allItems);
bool GetDialogItem_MacrosTools(StrRef text, int32_t start, DialogPtr& dialog, ItemValueRecord& record);
void DecodeKey_MacrosTools(StrRef text, int32_t start, EventCode& code, uint8_t& character, ModifierSet& modifiers,
                           bool& anyCase, bool& frontOnly, bool& recognised);
bool IDtoDialog_MacrosTools(StrRef address, DialogPtr& dialog);
bool WaitForMacroCompletion_MacrosTools();
void AbortExecution_MacrosTools();

// --- macro files, identifiers, listings ---
bool LoadMacroHeader_MacrosTools(StrRef fileName, int32_t requiredVersion, bool alert, bool notebookLine, StrVar line,
                                 bool& oldNames, ByteFile& file);
// Plays a key-assignment file; copies min(count, 32) function-key slots.
bool LoadKeys_MacrosTools(StrRef fileName, int32_t* functionKeys, int32_t count, bool alert);
void ReplaceNameByID_MacrosTools(StrVar line);
void ReplaceIDAndName_48(StrVar line, bool keepIndentation);
// Writes a copy of a macro file in combined-names addressing beside it,
// named after it with "_", the macro version and the given extension.
void TransformFile_MacrosTools(StrRef input, StrRef extension, bool keepIndentation);
void ListItems_MacrosTools();
void ListMacroItems_MacrosTools();
// Plays a whole macro file line by line. A line that addresses nothing, or
// whose value cannot be read, stops the file with a notebook line naming the
// line; FALSE then, and FALSE for a file that cannot be read or whose header
// is refused.
bool PlayFile_MacrosTools(StrRef fileName, bool alert);
// TRUE while a macro file plays its lines: an item whose action starts
// something long may then let it end before the next line plays.
bool FilePlaying_MacrosTools();
