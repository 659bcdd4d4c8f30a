/*
 * Uses main's argument count and array directly, without copying them.
 */
#include "tool/command_line.h"

CommandLine::CommandLine(int argc, char** argv) : count_(argc), values_(argv) {}
