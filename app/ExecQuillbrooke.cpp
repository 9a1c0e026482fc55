/*
 * Each start procedure calls Run_Quillbrooke with a variant index and a flag: indices 0 to 3
 * without the flag, and 0 and 2 again with it.
 */
#include "app/ExecQuillbrooke.h"

#include "app/Quillbrooke.h"

bool StartQuillbrooke_ExecQuillbrooke() { return Run_Quillbrooke(0, false); }
bool StartLoomcrest_ExecQuillbrooke() { return Run_Quillbrooke(1, false); }
bool StartFerrowind_ExecQuillbrooke() { return Run_Quillbrooke(2, false); }
bool StartBrindlevane_ExecQuillbrooke() { return Run_Quillbrooke(3, false); }
bool StartTalonmere_ExecQuillbrooke() { return Run_Quillbrooke(0, true); }
bool StartGravenly_ExecQuillbrooke() { return Run_Quillbrooke(2, true); }
