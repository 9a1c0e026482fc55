// Where a test program finds the source tree's scripts and fixtures, and the
// built program. The paths come from one small object compiled in each build
// tree rather than from a definition on every test source: a path in every
// test source's flags made a build in another clone miss the compiler cache
// for every one of them.
#pragma once

namespace qb_test {
const char* SourceDir();
const char* ProgramPath();
}  // namespace qb_test

#define QB_SOURCE_DIR (::qb_test::SourceDir())
#define QB_PROGRAM (::qb_test::ProgramPath())
