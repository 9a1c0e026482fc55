// The protocol pool as text: ".pro" files written and read, protocol text
// pasted into the current protocol, and the keyword of an event kind. Reading
// never stops at a bad event line (the line is reported in the notebook and
// reading goes on); only faults of the frame stop it, with an alert.
#pragma once

#include "protocol/ProtTree.h"

#include "base/BaseTypes.h"
#include "base/BufferText.h"

#include <cstdint>
#include <string>

// The keyword of the event's kind into its name ("Invalid" above 49).
void EventToString_ProtASCII(ProtocolEventRecord& event);
// The kind from the keyword in the event's name, letter case ignored;
// "SweepMark" is SweepLabel; any other name gives Invalid.
void StringToEvent_ProtASCII(ProtocolEventRecord& event);

// Writes the stored protocols below the root. The old file stays whole until
// the new one is complete. On success clears the root's modified flag.
bool Save_ProtASCII(StrRef fileName, TreeNode root);
// A new root in the tree holding the file's protocols; on failure nothing is
// left in the tree.
bool Read_ProtASCII(StrRef fileName, Tree tree, TreeNode& root);
// The paste buffer's lines into the current pool: event lines after the
// current event of the current protocol, PROTOCOL lines as new protocols.
// Blocks the pasted lines open and leave open are closed after them.
void FromClipboard_ProtASCII();
// The same for the lines of a given text buffer.
void PasteText_ProtASCII(TextBuffer text);

// The single-event line (file or list form); FALSE only for a NIL event.
bool DecodeEvent_ProtASCII(ProtocolEventRecord* event, int32_t number, int32_t level, std::string& line,
                           bool fileForm);
// FALSE when the event's file line would be 255 characters or more: an edit
// giving such an event must be refused, as the pool could not be saved.
bool LineFits_ProtASCII(const ProtocolEventRecord& event);
