// The program's side of the Kelo40: its modules reset at program start and
// its procedures installed into the amplifier layer (after the YMP5/16's and
// the amplifier window's, which share some of the same records; the channel
// scaling, the periodic task's loop and the amplifier menu go to whichever
// driver's kind is active), its clamp states told to the amplifier window,
// its configuration keys read and written with the amplifier section.
#pragma once

void Register_KeloLinks();
void Install_KeloLinks();
