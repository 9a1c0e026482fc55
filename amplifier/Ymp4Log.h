// The YMP4/OVZ4 driver's log file "Y4Protocol.txt" in the current folder:
// one dated line per entry, appended, and a first line that reserves room
// for the checksum ("CRC" and 13 blanks), replaced on closing by "CRC " and
// the sum of the line checksums (`LineCRC_TextFile`) of every other line in
// upper-case hexadecimal, right-aligned in 12 characters. A failed open or
// write is told in the notebook; the entry is lost and the next one tries
// again. Main thread only.
#pragma once

#include "base/BaseTypes.h"

// Clears the switch and forgets an open log (without closing it).
void InitModule_Ymp4Log();
// Entries are written only while the switch is on.
void SetOn_Ymp4Log(bool on);
// The present date and time, three blanks and `text` (at most 128 characters).
void Append_Ymp4Log(StrRef text);
// Writes the checksum line and closes; nothing when the log is not open.
void Close_Ymp4Log();
