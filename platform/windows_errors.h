#pragma once

// The Windows system's errors as the error numbers (errno) the rest of the
// program speaks, for every Windows twin: console, storage and tool. Only
// the Windows build has it.

// The error number (errno) closest to a Windows error (GetLastError).
int errnoFromWindows(unsigned long error);
