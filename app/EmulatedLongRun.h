// The span of an amplifier's calibration, self-test or start on emulated
// hardware. Such a run waits and acquires for minutes of the amplifier's time
// (a start for seconds of settling, board by board). Under a
// headless run's virtual clock that time need not pass on the host's, and
// must not depend on it: the emulated clock moves on by the run's own calls,
// waits and acquisitions only, so the emulated amplifier reads the same on a
// loaded machine as on an idle one. Outside a virtual-clock run on the
// emulator both procedures do nothing. Nested spans count as one.
#pragma once

void Begins_EmulatedLongRun();
// The same, and while this span lasts the links' clock (GetTime_VexaBoards)
// reads the emulated time too, so that a reading timed between two instants
// (the self-test's tracking slopes) sees the time its board moved through.
// Only for runs that wait by the links' calls: a loop that polls that clock
// without calling a device would wait for ever.
void BeginsTimed_EmulatedLongRun();
void Ends_EmulatedLongRun();
