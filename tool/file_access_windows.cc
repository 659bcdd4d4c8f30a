/*
 * Does the work of file_access.h with Windows calls, turning each name into UTF-16 first. A name
 * that gives no wide text is treated as one that leads to nothing, before any system call sees it.
 */
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>

#include "text/wide_text.h"
#include "tool/file_access.h"

InputFile InputFile::open(const std::string& name) {
  // Binary mode keeps the C runtime from turning CR LF into LF and from taking Ctrl+Z as the end
  // of the input.
  if (name == "-") {
    ::_setmode(0, _O_BINARY);
    return InputFile(0, false, 0);
  }
  std::wstring wide = wideFileName(name);
  if (wide.empty()) {
    return InputFile(-1, true, ENOENT);
  }
  int fd = ::_wopen(wide.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  return InputFile(fd, true, fd < 0 ? errno : 0);
}

InputFile::~InputFile() {
  if (owned_ && fd_ >= 0) {
    ::_close(fd_);
  }
}

std::optional<FileIdentity> identifyFile(const std::string& name) {
  std::wstring wide = wideFileName(name);
  if (wide.empty()) {
    return std::nullopt;
  }
  // No access asked: only the file's description is read. Backup semantics
  // opens a folder too.
  HANDLE file =
      ::CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return std::nullopt;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  bool known = ::GetFileInformationByHandle(file, &info) != 0;
  // Asked while the handle is still open; it tells disk files from pipes and devices.
  bool disk = ::GetFileType(file) == FILE_TYPE_DISK;
  ::CloseHandle(file);
  if (!known) {
    return std::nullopt;
  }
  // The file index comes in two 32-bit halves: high 1 and low 2 make 4294967298.
  return FileIdentity{info.dwVolumeSerialNumber,
                      (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow,
                      disk && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0};
}

bool nameIsTaken(const std::string& name) {
  std::wstring wide = wideFileName(name);
  // The attributes are those of a link itself, so a link that leads nowhere still counts.
  return !wide.empty() && ::GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES;
}

const std::string_view kSystemFolderSeparators = "/\\";
