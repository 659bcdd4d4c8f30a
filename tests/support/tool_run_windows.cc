// Runs the built gradebook-tool on Windows (and so under Wine): the twin of
// tool_run.cc. Its standard streams are files outside the working folder.

#include <cstdlib>

#include "tests/support/file_bytes.h"
#include "tests/support/program_run.h"
#include "tests/support/tool_run.h"
#include "tests/support/windows_process.h"

#ifndef GRADEBOOK_TOOL_BINARY
#error "GRADEBOOK_TOOL_BINARY must name the built gradebook-tool"
#endif

namespace {

HANDLE openStream(const std::string& path, DWORD access, DWORD disposition) {
  // TRUE makes the handle inheritable, without which the child could not use it as a standard
  // stream.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE handle = ::CreateFileW(wide(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                &inherit, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    std::abort();
  }
  return handle;
}

}  // namespace

ToolResult runTool(const std::vector<std::string>& args, const std::string& folder,
                   const std::string& input, const ToolLimits& limits) {
  if (limits.addressSpace >= 0 || limits.fileSize >= 0) {
    std::abort();  // Windows has no such limits: such tests are POSIX only
  }
  ScratchFolder streams;
  const std::string in = streams.file("in");
  writeFile(in, input);
  // OPEN_EXISTING needs the input file written first; CREATE_ALWAYS makes the two output files
  // start empty.
  HANDLE inHandle = openStream(in, GENERIC_READ, OPEN_EXISTING);
  HANDLE outHandle = openStream(streams.file("out"), GENERIC_WRITE, CREATE_ALWAYS);
  HANDLE errHandle = openStream(streams.file("err"), GENERIC_WRITE, CREATE_ALWAYS);
  // The program's own path comes first, as argv[0] does, then the arguments in order.
  std::vector<std::string> command{GRADEBOOK_TOOL_BINARY};
  command.insert(command.end(), args.begin(), args.end());
  ToolResult result;
  {
    // Once the child is started these three handles are of no more use here and are closed. The
    // scope ends the ChildProcess before the output files are read.
    ChildProcess child = ChildProcess::start(command, folder, inHandle, outHandle, errHandle);
    ::CloseHandle(inHandle);
    ::CloseHandle(outHandle);
    ::CloseHandle(errHandle);
    if (!child.wait(std::chrono::seconds(20))) {
      child.kill();
    }
    int status = child.waitStatus();
    // The low seven bits are 0 for a normal exit: code 3 comes as 768, and 768 >> 8 is 3. A killed
    // run comes as 9 and gives -1.
    result.exitStatus = (status & 0x7f) == 0 ? status >> 8 : -1;
  }
  result.out = readFile(streams.file("out"));
  result.err = readFile(streams.file("err"));
  return result;
}
