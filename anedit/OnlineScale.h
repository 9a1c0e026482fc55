// The "Scale Properties" dialog (identifier "OnlineScale"): how the current
// graph of the current method draws its two axes, its header, the
// normalisation of its Y values and whether its points are sorted. A
// front-only window: "Done" writes the edits into the graph, "Cancel" and the
// close box leave the graph exactly as it was before opening. The graph is
// named by its number and found again in the current method when "Done"
// writes, so a method deleted meanwhile is never written into; a read-only
// analysis is never written into.
#pragma once

#include "dialog/DialogTypes.h"

extern DialogRecord Dialog_OnlineScale;

void InitModule_OnlineScale();
// Creates the window once; FALSE with the alert "OnlineScale: setup failed".
bool InitDialog_OnlineScale();
void Shutdown_OnlineScale();
// Opens the dialog on the current graph of the current method; FALSE when
// the window cannot be made or there is no current method.
bool SetScaleProperties_OnlineScale();
