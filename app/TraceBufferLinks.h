// The trace buffers' equations and Igor waves: the online analysis' equation
// evaluator and the export's Igor library, which sit above the buffers.
#pragma once

// Installs the trace buffers' procedures.
void Install_TraceBufferLinks();
