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

ToolResult runTool(const std::vector<std::string>& args, const std::string& folder,
                   const std::string& input = "");
