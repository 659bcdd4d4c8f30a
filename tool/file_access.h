#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The files gradebook-tool reads whole and looks at by name, as the system
// opens and describes them. (Databases are read and saved through storage/.)

// A file opened for reading, or standard input for "-"; closed with the
// object, but for standard input.
class InputFile {
 public:
  static InputFile open(const std::string& name);
  ~InputFile();

  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  bool isOpen() const { return fd_ >= 0; }
  // The system's error number (errno) when the file could not be opened.
  int openError() const { return openError_; }
  // The open file's descriptor, for ByteTransport::input.
  int descriptor() const { return fd_; }

 private:
  InputFile(int fd, bool owned, int openError) : fd_(fd), owned_(owned), openError_(openError) {}

  int fd_;
  bool owned_;
  int openError_;
};

// What a name leads to, links followed: two names lead to one file when
// their identities are equal.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t node = 0;
  bool regular = false;  // a regular file: not a folder, FIFO or device
  bool operator==(const FileIdentity& other) const = default;
};

// Nothing when the name leads to nothing, or cannot be looked at.
std::optional<FileIdentity> identifyFile(const std::string& name);

// Whether anything has the name: a file, a folder, or a symbolic link,
// even one that leads nowhere.
bool nameIsTaken(const std::string& name);

// The bytes that end a folder in a file name on this system: / on POSIX,
// / and \ on Windows. On POSIX a \ belongs to the name: it is the second
// byte of many Big5 characters (許 is B3 5C) in names gradebook made.
extern const std::string_view kSystemFolderSeparators;
