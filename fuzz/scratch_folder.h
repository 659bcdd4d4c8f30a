#pragma once

#include <cstddef>

// A private working folder for a fuzzer, so that every file a fuzz input
// makes the program open or write lands in one place that nothing else uses.

// Call first thing in LLVMFuzzerInitialize. Creates a fresh folder under
// $TMPDIR (or /tmp), makes it the working directory and removes it again at a
// normal exit. Before the change of folder, the paths among the fuzzer's own
// arguments (the program, corpus folders and inputs, -dict=, -artifact_prefix=
// and the like) are made absolute, and crash files are sent to the folder the
// fuzzer was started from unless -artifact_prefix= says otherwise; so the
// command line means what it would mean without the change. The program name
// must stay as given, so -fork and -jobs, which start the program again, need
// it started by an absolute path. Aborts when the folder cannot be made.
void enterScratchFolder(int* argc, char*** argv);

// Removes every file in the scratch folder. The program never makes folders,
// so the scratch folder holds plain files only.
void clearScratchFolder();

// Writes `size` bytes to a file in the working folder, replacing it; aborts
// on failure, since a fuzzer that cannot write its scratch files tests nothing.
void writeScratchFile(const char* name, const void* bytes, std::size_t size);
