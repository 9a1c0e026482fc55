// The calibration commands of a YMP5/YMP16 board: the C-fast table loaded
// from the EEPROM or its file, and the load and save commands that ask the
// user first (the EEPROM's record, or a file chosen on disk) and tell how it
// went. A table or record that is refused leaves the one in use. Main
// thread only.
#pragma once

// From the EEPROM when it is the read target, else the C-fast file of the
// board's serial number; FALSE (after telling why) when nothing was loaded.
bool LoadCFastFile_Ymp5Files();
// Each asks (Yes the default) and answers TRUE when the command ran and
// succeeded; "No" answers FALSE and changes nothing.
bool AskAndLoadScaleFile_Ymp5Files();
bool AskAndSaveScaleFile_Ymp5Files();
bool AskAndLoadCFastFile_Ymp5Files();
bool AskAndSaveCFastFile_Ymp5Files();
