/*
 * Returns the built program's path, which the build supplies as QB_PROGRAM_PATH.
 */
#include "cmake/TestPaths.h"

const char* qb_test::ProgramPath() { return QB_PROGRAM_PATH; }
