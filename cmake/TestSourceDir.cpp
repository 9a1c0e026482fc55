/*
 * Returns the source tree's path, which the build supplies as QB_SOURCE_DIR_PATH.
 */
#include "cmake/TestPaths.h"

const char* qb_test::SourceDir() { return QB_SOURCE_DIR_PATH; }
