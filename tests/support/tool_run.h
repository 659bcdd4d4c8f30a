#pragma once

#include <string>
#include <vector>

// Runs the built gradebook-tool with arguments, in a given working folder,
// and collects what it writes to standard output and standard error and its
// exit status. The run is killed after 20 seconds.

struct ToolResult {
  std::string out;
  std::string err;
  int exitStatus = -1;  // the status it exited with; -1 when it did not exit
};

// Resource limits for the run, each set when non-negative.
struct ToolLimits {
  long long addressSpace = -1;  // RLIMIT_AS, in bytes
  long long fileSize = -1;      // RLIMIT_FSIZE, in bytes
};

ToolResult runTool(const std::vector<std::string>& args, const std::string& folder,
                   const std::string& input = "", const ToolLimits& limits = {});
