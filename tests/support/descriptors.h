#pragma once

#include <string>
#include <string_view>

// Real descriptors for tests of the console and its devices: an owned
// descriptor, a pipe, and a pseudo-terminal that hands over one typed line
// per read. POSIX only.

class Fd {
 public:
  Fd() = default;
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;

  int get() const { return fd_; }
  void reset(int fd = -1);

 private:
  int fd_ = -1;
};

struct Pipe {
  Pipe();
  Fd readEnd;
  Fd writeEnd;
};

// A pseudo-terminal that delivers one typed line per read, with the bytes as
// typed: no signal keys (Ctrl+Z would be one), no echo, no CR conversion.
// Ctrl+D (VEOF) hands over a line without its end.
struct Terminal {
  // False when the system has no pseudo-terminal to give.
  bool open();
  Fd master;
  Fd slave;
};

void setNonBlocking(int fd);
void writeAll(int fd, std::string_view bytes);
// Everything `fd` (non-blocking) holds right now.
std::string readAvailable(int fd);
