// The file system's calls on Windows: storage/file_system.h. Names come in
// the program's code page (text/wide_text.h) and are made whole
// (GetFullPathNameW) for each call; a temporary file sits beside the file
// under its random name. There are no folder handles, no unnamed files,
// no owners or attributes to give, and no file-size limit.

#include <windows.h>

#include <cerrno>
#include <limits>
#include <optional>

#include "platform/windows_errors.h"
#include "storage/file_system.h"
#include "text/wide_text.h"

namespace file_system {

namespace {

// The one user of these rules: every file is its own.
constexpr UserId kUser = 1;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The seam keeps a handle as an integer; the system takes it as a pointer.
// NOLINTNEXTLINE(performance-no-int-to-ptr): HANDLE is a pointer type
HANDLE handleOf(std::intptr_t value) { return reinterpret_cast<HANDLE>(value); }

HANDLE handleOf(const Handle& file) { return handleOf(file.get()); }

Handle owned(HANDLE handle) { return Handle(reinterpret_cast<std::intptr_t>(handle)); }

// 0 when a call succeeded, else the error number of the system's error.
int errorOf(bool ok) { return ok ? 0 : errnoFromWindows(::GetLastError()); }

// The error of making or replacing a file: the folder or the old file
// refusing it is a lack of permission (EACCES), and a file that another
// program holds open is busy (ETXTBSY), never a reason to write in place.
int madeError() {
  switch (DWORD error = ::GetLastError()) {
    case ERROR_ACCESS_DENIED:
    case ERROR_UNABLE_TO_REMOVE_REPLACED:
    case ERROR_WRITE_PROTECT:
      return EACCES;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return ETXTBSY;
    default:
      return errnoFromWindows(error);
  }
}

// The whole name of `name`, and where its folder's name ends in it.
std::optional<std::wstring> fullName(const std::string& name, std::size_t& folderEnd) {
  std::wstring wide = wideFileName(name);
  if (wide.empty()) {
    ::SetLastError(ERROR_INVALID_NAME);
    return std::nullopt;
  }
  DWORD length = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (length == 0) {
    return std::nullopt;
  }
  std::wstring full(length, L'\0');
  wchar_t* file = nullptr;
  length = ::GetFullPathNameW(wide.c_str(), length, full.data(), &file);
  if (length == 0 || length >= full.size() || file == nullptr) {
    ::SetLastError(ERROR_INVALID_NAME);
    return std::nullopt;
  }
  full.resize(length);
  folderEnd = static_cast<std::size_t>(file - full.data());
  return full;
}

std::optional<std::wstring> fullName(const std::string& name) {
  std::size_t folderEnd = 0;
  return fullName(name, folderEnd);
}

// The whole name of `name` in the place's folder.
std::optional<std::wstring> besidePlace(const Place& place, const std::string& name) {
  std::size_t folderEnd = 0;
  std::optional<std::wstring> full = fullName(place.name, folderEnd);
  if (full) {
    full->resize(folderEnd);
    full->append(name.begin(), name.end());  // ASCII
  }
  return full;
}

int openExisting(const Place& place, DWORD access, Handle& file) {
  std::optional<std::wstring> full = fullName(place.name);
  if (!full) {
    return errorOf(false);
  }
  file = owned(::CreateFileW(full->c_str(), access, kShareAll, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
  return errorOf(file.valid());
}

// Writes all of `bytes` at `offset`, or where the file stands when there
// is none.
int writeAll(const Handle& file, std::string_view bytes, std::optional<std::uint64_t> offset) {
  while (!bytes.empty()) {
    OVERLAPPED at{};
    if (offset) {
      at.Offset = static_cast<DWORD>(*offset);
      at.OffsetHigh = static_cast<DWORD>(*offset >> 32);
    }
    DWORD chunk = bytes.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(bytes.size());
    DWORD wrote = 0;
    if (::WriteFile(handleOf(file), bytes.data(), chunk, &wrote, offset ? &at : nullptr) == 0) {
      return errorOf(false);
    }
    if (wrote == 0) {
      return EIO;
    }
    bytes.remove_prefix(wrote);
    if (offset) {
      *offset += wrote;
    }
  }
  return 0;
}

std::uint64_t joined(DWORD high, DWORD low) { return (std::uint64_t{high} << 32) | low; }

Identity identityOf(const BY_HANDLE_FILE_INFORMATION& info) {
  const FILETIME& written = info.ftLastWriteTime;
  return {info.dwVolumeSerialNumber, joined(info.nFileIndexHigh, info.nFileIndexLow),
          joined(info.nFileSizeHigh, info.nFileSizeLow),
          static_cast<std::int64_t>(joined(written.dwHighDateTime, written.dwLowDateTime)), 0};
}

}  // namespace

int closeHandle(std::intptr_t value) { return errorOf(::CloseHandle(handleOf(value)) != 0); }

UserId currentUser() { return kUser; }

// A folder is told by its attributes; a device (CON, NUL, a pipe) only by
// the type of the open file.
int resolve(const std::string& fileName, UserId /*user*/, Place& place) {
  std::optional<std::wstring> full = fullName(fileName);
  if (!full) {
    return errorOf(false);
  }
  place.name = fileName;
  DWORD attributes = ::GetFileAttributesW(full->c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    // Only a missing file is a new name; a missing folder on the way fails.
    DWORD error = ::GetLastError();
    place.exists = false;
    return error == ERROR_FILE_NOT_FOUND ? 0 : errnoFromWindows(error);
  }
  place.exists = true;
  place.kind = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? Kind::kFolder : Kind::kRegular;
  return 0;
}

int openForWriting(const Place& place, Handle& file) {
  return openExisting(place, GENERIC_WRITE | FILE_READ_ATTRIBUTES, file);
}

int openForReading(const Place& place, Handle& file) {
  return openExisting(place, GENERIC_READ, file);
}

int status(const Handle& file, Status& facts) {
  facts.owner = kUser;
  if (::GetFileType(handleOf(file)) != FILE_TYPE_DISK) {
    facts.kind = Kind::kDevice;
    return 0;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileInformationByHandle(handleOf(file), &info) == 0) {
    return errorOf(false);
  }
  bool folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  facts.kind = folder ? Kind::kFolder : Kind::kRegular;
  facts.size = joined(info.nFileSizeHigh, info.nFileSizeLow);
  facts.links = info.nNumberOfLinks;
  facts.identity = identityOf(info);
  return 0;
}

// Opened for its attributes alone, shared with everyone, and closed again.
int identify(const Place& place, Identity& identity) {
  Handle file;
  if (int error = openExisting(place, FILE_READ_ATTRIBUTES, file); error != 0) {
    return error;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileInformationByHandle(handleOf(file), &info) == 0) {
    return errorOf(false);
  }
  identity = identityOf(info);
  return 0;
}

// Made exclusively, shared with no one while it is written, with the
// folder's inherited permissions.
int createTemporary(const Place& place, const std::string& name, Handle& file) {
  if (name.empty()) {
    return EOPNOTSUPP;
  }
  std::optional<std::wstring> temporary = besidePlace(place, name);
  if (!temporary) {
    return madeError();
  }
  file = owned(::CreateFileW(temporary->c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
  return file.valid() ? 0 : madeError();
}

int nameUnnamed(const Handle& /*file*/, const Place& /*place*/, const std::string& /*name*/) {
  return EOPNOTSUPP;
}

// ReplaceFileW gives the new file the old one's security descriptor and
// attributes.
int giveAttributes(const Handle& /*file*/, const Handle& /*old*/, const Status& /*oldFacts*/,
                   bool /*keepOwner*/) {
  return 0;
}

int giveNewFileAttributes(const Handle& /*file*/) { return 0; }

// ReplaceFileW for a file that is there (it cannot replace one held open),
// MoveFileExW with write-through for a new name.
int replace(const Place& place, const std::string& temporary, Handle& old) {
  std::optional<std::wstring> full = fullName(place.name);
  std::optional<std::wstring> from = besidePlace(place, temporary);
  if (!full || !from) {
    return madeError();
  }
  constexpr DWORD kMove = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
  bool exists = old.valid();
  (void)old.close();
  bool done = exists ? ::ReplaceFileW(full->c_str(), from->c_str(), nullptr,
                                      REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) != 0
                     : ::MoveFileExW(from->c_str(), full->c_str(), kMove) != 0;
  if (!done && exists && ::GetLastError() == ERROR_UNABLE_TO_MOVE_REPLACEMENT) {
    // The old file is gone and the new one still has its temporary name:
    // it must not be removed now.
    return ::MoveFileExW(from->c_str(), full->c_str(), kMove) != 0 ? 0 : madeError();
  }
  if (done) {
    return 0;
  }
  int error = madeError();
  ::DeleteFileW(from->c_str());
  return error;
}

int remove(const Place& place, const std::string& name) {
  std::optional<std::wstring> full = besidePlace(place, name);
  return errorOf(full && ::DeleteFileW(full->c_str()) != 0);
}

int write(const Handle& file, std::string_view bytes) { return writeAll(file, bytes, 0); }

int writeAt(const Handle& file, std::string_view bytes, std::uint64_t offset) {
  return writeAll(file, bytes, offset);
}

int writeToDevice(const Handle& file, std::string_view bytes) {
  return writeAll(file, bytes, std::nullopt);
}

int setSize(const Handle& file, std::uint64_t size) {
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
  return errorOf(
      ::SetFileInformationByHandle(handleOf(file), FileEndOfFileInfo, &end, sizeof end) != 0);
}

// The file grows, with zeros past its old end, which no load reads.
int reserve(const Handle& file, std::uint64_t currentSize, std::uint64_t size) {
  return size > currentSize ? setSize(file, size) : 0;
}

int syncData(const Handle& file) { return errorOf(::FlushFileBuffers(handleOf(file)) != 0); }

int sync(const Handle& file) { return syncData(file); }

// MoveFileExW's write-through and ReplaceFileW see to the folder.
int syncFolder(const Place& /*place*/) { return 0; }

int read(const Handle& file, char* into, std::size_t size, std::size_t& got) {
  DWORD count = 0;
  bool ok = ::ReadFile(handleOf(file), into, static_cast<DWORD>(size), &count, nullptr) != 0;
  got = ok ? count : 0;
  return errorOf(ok);
}

std::uint64_t fileSizeLimit() { return std::numeric_limits<std::uint64_t>::max(); }

}  // namespace file_system
