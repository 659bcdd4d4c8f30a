#pragma once

// The commands of gradebook-tool. Each takes its own arguments, with the
// command's name as argv[0], reads its options with getopt_long, and gives
// the program's exit status.

int exportCommand(int argc, char** argv);
int importCommand(int argc, char** argv);
int checkCommand(int argc, char** argv);
int statsCommand(int argc, char** argv);
int reportCommand(int argc, char** argv);
int describeCommand(int argc, char** argv);
int enterCommand(int argc, char** argv);

// What a command does with an option getopt_long gave back that is not one
// of its own: help ('h', translated) and version ('V') are printed, anything else is a
// usage error. Gives the exit status.
int commonOption(int option, int argc, char** argv, const char* help);

// Says how to get the command's help, after a usage error.
void suggestHelp(char** argv);

// Checks the number of operands left after the options; false, after a
// usage message, when it is outside [least, most] (most < 0: no limit).
bool operandCount(int argc, char** argv, int least, int most);
