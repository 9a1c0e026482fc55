// The program's side of the Kelo40: its modules reset at program start and
// its procedures installed into the amplifier layer (after the YMP5/16's and
// the amplifier window's, which share some of the same records; the channel
// scaling goes to whichever driver's kind is active).
#pragma once

void Register_KeloLinks();
void Install_KeloLinks();
