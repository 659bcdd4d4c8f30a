// The file system's calls on Windows: storage/file_system.h. Names come in
// the program's code page (text/wide_text.h) and are made whole
// (GetFullPathNameW) for each call; a temporary file sits beside the file
// under its random name, gets the old file's security descriptor,
// attributes and creation time, and is renamed over it in one step. There
// are no folder handles, no unnamed files and no file-size limit.

#include <windows.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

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

// The error of making, setting up or renaming a file: the folder or the
// old file refusing it is a lack of permission (EACCES), an owner or group
// that the user may not give is not permitted (EPERM), and a file that
// another program holds open is busy (ETXTBSY), never a reason to write in
// place.
int madeError(DWORD error) {
  switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
      return EACCES;
    case ERROR_INVALID_OWNER:
    case ERROR_INVALID_PRIMARY_GROUP:
    case ERROR_PRIVILEGE_NOT_HELD:
      return EPERM;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return ETXTBSY;
    default:
      return errnoFromWindows(error);
  }
}

int madeError() { return madeError(::GetLastError()); }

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
// folder's inherited permissions, and open for giving it the old file's
// security descriptor.
int createTemporary(const Place& place, const std::string& name, Handle& file) {
  if (name.empty()) {
    return EOPNOTSUPP;
  }
  std::optional<std::wstring> temporary = besidePlace(place, name);
  if (!temporary) {
    return madeError();
  }
  constexpr DWORD kAccess = GENERIC_WRITE | DELETE | WRITE_DAC | WRITE_OWNER;
  file = owned(::CreateFileW(temporary->c_str(), kAccess, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
  return file.valid() ? 0 : madeError();
}

int nameUnnamed(const Handle& /*file*/, const Place& /*place*/, const std::string& /*name*/) {
  return EOPNOTSUPP;
}

namespace {

// Whether a security call failed for want of security descriptors on the
// file system (FAT).
bool noSecurityHere(DWORD error) {
  return error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION;
}

// The old file's security descriptor given to the new file as it is: its
// owner, group and DACL, the ACEs that the folder passes on among them (the
// same folder's), and whether the DACL refuses them. A file system that
// keeps no security descriptors (FAT) has none to give. An owner or group
// that the user may not give, or a descriptor that cannot be set at all,
// leaves the new file unfit to take the old one's place.
int giveSecurity(const Handle& file, const Handle& old) {
  constexpr SECURITY_INFORMATION kParts =
      OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
  DWORD size = 0;
  if (::GetKernelObjectSecurity(handleOf(old), kParts, nullptr, 0, &size) == 0) {
    DWORD error = ::GetLastError();
    if (noSecurityHere(error)) {
      return 0;
    }
    if (error != ERROR_INSUFFICIENT_BUFFER) {
      return madeError(error);
    }
  }
  std::vector<DWORD> descriptor(size / sizeof(DWORD) + 1);
  if (::GetKernelObjectSecurity(handleOf(old), kParts, descriptor.data(), size, &size) == 0) {
    return madeError();
  }
  if (::SetKernelObjectSecurity(handleOf(file), kParts, descriptor.data()) == 0) {
    DWORD error = ::GetLastError();
    return noSecurityHere(error) ? EOPNOTSUPP : madeError(error);
  }
  return 0;
}

// The old file's attributes (hidden, system, archive, not indexed) and
// creation time given to the new file; its other times are left as they
// are (0).
int giveBasicInfo(const Handle& file, const Handle& old) {
  FILE_BASIC_INFO facts{};
  if (::GetFileInformationByHandleEx(handleOf(old), FileBasicInfo, &facts, sizeof facts) == 0) {
    return madeError();
  }
  constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                          FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  FILE_BASIC_INFO given{};
  given.CreationTime = facts.CreationTime;
  given.FileAttributes =
      (facts.FileAttributes & kKept) != 0 ? facts.FileAttributes & kKept : FILE_ATTRIBUTE_NORMAL;
  return ::SetFileInformationByHandle(handleOf(file), FileBasicInfo, &given, sizeof given) != 0
             ? 0
             : madeError();
}

}  // namespace

int giveAttributes(const Handle& file, const Handle& old, const Status& /*oldFacts*/,
                   bool /*keepOwner*/) {
  int error = giveSecurity(file, old);
  return error != 0 ? error : giveBasicInfo(file, old);
}

// A new name keeps the folder's inherited permissions.
int giveNewFileAttributes(const Handle& /*file*/) { return 0; }

namespace {

// FILE_RENAME_INFO as FileRenameInfoEx reads it (Windows 10 1607 and
// later): its first member is the DWORD of flags, where older headers
// have only the BOOLEAN ReplaceIfExists; the name follows, ended by a
// null that FileNameLength does not count.
struct RenameInfoEx {
  DWORD flags;
  HANDLE rootDirectory;
  DWORD fileNameLength;
  WCHAR fileName[1];
};
static_assert(offsetof(RenameInfoEx, rootDirectory) == offsetof(FILE_RENAME_INFO, RootDirectory));
static_assert(offsetof(RenameInfoEx, fileName) == offsetof(FILE_RENAME_INFO, FileName));

// What older headers lack: FileRenameInfoEx is 22 in FILE_INFO_BY_HANDLE_CLASS.
constexpr auto kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
#ifndef FILE_RENAME_FLAG_REPLACE_IF_EXISTS
#define FILE_RENAME_FLAG_REPLACE_IF_EXISTS 0x00000001
#endif
#ifndef FILE_RENAME_FLAG_POSIX_SEMANTICS
#define FILE_RENAME_FLAG_POSIX_SEMANTICS 0x00000002
#endif

// Renames the file `from` over `to` in one step, the old file's name
// passing to the new file at once, even while another program holds the
// old file open (sharing deletion), and flushes the renamed file. nullopt
// where the system or the file system has no such rename.
std::optional<int> renameInOneStep(const std::wstring& from, const std::wstring& to) {
  Handle file = owned(::CreateFileW(from.c_str(), DELETE | GENERIC_WRITE, kShareAll, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file.valid()) {
    return madeError();
  }
  std::size_t nameBytes = to.size() * sizeof(WCHAR);
  RenameInfoEx head{};
  head.flags = FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS;
  head.rootDirectory = nullptr;
  head.fileNameLength = static_cast<DWORD>(nameBytes);
  constexpr std::size_t kHead = offsetof(RenameInfoEx, fileName);
  std::size_t size = kHead + nameBytes + sizeof(WCHAR);
  std::vector<std::max_align_t> info((size + sizeof(std::max_align_t) - 1) /
                                     sizeof(std::max_align_t));
  std::memcpy(info.data(), &head, kHead);
  std::memcpy(reinterpret_cast<char*>(info.data()) + kHead, to.c_str(), nameBytes + sizeof(WCHAR));
  if (::SetFileInformationByHandle(handleOf(file), kFileRenameInfoEx, info.data(),
                                   static_cast<DWORD>(size)) == 0) {
    DWORD error = ::GetLastError();
    if (error == ERROR_INVALID_PARAMETER || error == ERROR_NOT_SUPPORTED ||
        error == ERROR_INVALID_FUNCTION) {
      return std::nullopt;
    }
    return madeError(error);
  }
  (void)::FlushFileBuffers(handleOf(file));  // renamed: a failure here cannot undo it
  return 0;
}

}  // namespace

// The name holds the old file or the new one at every moment: a rename in
// one step, else MoveFileExW, which renames in one step too and returns
// once the rename is on disk. The old file is closed first, since
// MoveFileExW cannot replace a file held open.
int replace(const Place& place, const std::string& temporary, Handle& old) {
  std::optional<std::wstring> full = fullName(place.name);
  std::optional<std::wstring> from = besidePlace(place, temporary);
  if (!full || !from) {
    return madeError();
  }
  (void)old.close();
  std::optional<int> renamed = renameInOneStep(*from, *full);
  if (!renamed) {
    constexpr DWORD kMove = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
    renamed = ::MoveFileExW(from->c_str(), full->c_str(), kMove) != 0 ? 0 : madeError();
  }
  if (*renamed != 0) {
    ::DeleteFileW(from->c_str());
  }
  return *renamed;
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

// The rename's flush or MoveFileExW's write-through sees to the folder.
int syncFolder(const Place& /*place*/) { return 0; }

int read(const Handle& file, char* into, std::size_t size, std::size_t& got) {
  DWORD count = 0;
  bool ok = ::ReadFile(handleOf(file), into, static_cast<DWORD>(size), &count, nullptr) != 0;
  got = ok ? count : 0;
  return errorOf(ok);
}

std::uint64_t fileSizeLimit() { return std::numeric_limits<std::uint64_t>::max(); }

}  // namespace file_system
