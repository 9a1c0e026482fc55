// One start procedure per variant of the program. Only the patch-clamp
// program is installed; the others stay available.
#pragma once

bool StartQuillbrooke_ExecQuillbrooke();
bool StartLoomcrest_ExecQuillbrooke();
bool StartFerrowind_ExecQuillbrooke();
bool StartBrindlevane_ExecQuillbrooke();
bool StartTalonmere_ExecQuillbrooke();
bool StartGravenly_ExecQuillbrooke();
