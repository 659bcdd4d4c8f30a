#include <windows.h>

#include <cerrno>
#include <optional>
#include <utility>

#include "platform/windows_errors.h"
#include "storage/file_replace.h"
#include "storage/temporary_name.h"
#include "text/wide_text.h"

// Windows: the temporary file is made exclusively (CREATE_NEW, shared with
// no one while it is written) beside the file under a random name, written,
// flushed, and then put in the old file's place by ReplaceFileW, which
// gives it the old file's security descriptor and attributes, or, for a new
// file, renamed by MoveFileExW with the write-through flag.

namespace {

// A handle of the system's, closed with its owner.
class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() { close(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  Handle& operator=(Handle&& other) noexcept {
    close();
    handle_ = std::exchange(other.handle_, INVALID_HANDLE_VALUE);
    return *this;
  }

  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }
  // False when closing failed.
  bool close() {
    HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return handle == INVALID_HANDLE_VALUE || ::CloseHandle(handle) != 0;
  }

 private:
  HANDLE handle_;
};

constexpr int kNameAttempts = 16;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A failed save, with the system's error as an error number.
SaveResult failed(SaveStatus status, int error = errnoFromWindows(::GetLastError())) {
  return {status, error};
}

// Writes all of `bytes` at `offset`, or where the device is for one that
// has no offsets.
bool writeAt(HANDLE file, std::string_view bytes, std::uint64_t offset, bool seekable = true) {
  while (!bytes.empty()) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD chunk = bytes.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(bytes.size());
    DWORD wrote = 0;
    if (::WriteFile(file, bytes.data(), chunk, &wrote, seekable ? &at : nullptr) == 0 ||
        wrote == 0) {
      return false;
    }
    bytes.remove_prefix(wrote);
    offset += wrote;
  }
  return true;
}

bool setSize(HANDLE file, std::uint64_t size) {
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
  return ::SetFileInformationByHandle(file, FileEndOfFileInfo, &end, sizeof end) != 0;
}

// The full name of `name`, and where its folder's name ends in it.
std::optional<std::wstring> fullName(const std::wstring& name, std::size_t& folderEnd) {
  DWORD length = ::GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
  if (length == 0) {
    return std::nullopt;
  }
  std::wstring full(length, L'\0');
  wchar_t* file = nullptr;
  length = ::GetFullPathNameW(name.c_str(), length, full.data(), &file);
  if (length == 0 || length >= full.size() || file == nullptr) {
    ::SetLastError(ERROR_INVALID_NAME);
    return std::nullopt;
  }
  full.resize(length);
  folderEnd = static_cast<std::size_t>(file - full.data());
  return full;
}

enum class Replace { kReplaced, kCannotReplace, kFailed };

// Whether a failure of making or renaming the new file says the folder
// forbids it (the in-place write may still do) rather than that the save
// cannot be done.
Replace failureFrom(DWORD error) {
  return error == ERROR_ACCESS_DENIED || error == ERROR_UNABLE_TO_REMOVE_REPLACED ||
                 error == ERROR_WRITE_PROTECT
             ? Replace::kCannotReplace
             : Replace::kFailed;
}

// Writes `image` to a new temporary file beside `full` and puts it under
// that name. Any result but kReplaced leaves the system's error set.
Replace replaceWhole(const std::wstring& full, std::size_t folderEnd, std::string_view image,
                     bool exists) {
  std::wstring temporary;
  Handle file(INVALID_HANDLE_VALUE);
  for (int attempt = 0; attempt < kNameAttempts && !file.valid(); ++attempt) {
    std::string name = temporaryName();  // ASCII
    temporary = full.substr(0, folderEnd) + std::wstring(name.begin(), name.end());
    file = Handle(::CreateFileW(temporary.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid() && ::GetLastError() != ERROR_FILE_EXISTS) {
      return failureFrom(::GetLastError());
    }
  }
  if (!file.valid()) {
    return Replace::kFailed;
  }
  // Removes the temporary file, keeping the error of the failure.
  auto discard = [&](Replace result) {
    DWORD error = ::GetLastError();
    file.close();
    ::DeleteFileW(temporary.c_str());
    ::SetLastError(error);
    return result;
  };
  if (!writeAt(file.get(), image, 0) || ::FlushFileBuffers(file.get()) == 0) {
    return discard(Replace::kFailed);
  }
  if (!file.close()) {
    return discard(Replace::kFailed);
  }
  bool done = exists ? ::ReplaceFileW(full.c_str(), temporary.c_str(), nullptr,
                                      REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) != 0
                     : ::MoveFileExW(temporary.c_str(), full.c_str(),
                                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  if (!done && exists && ::GetLastError() == ERROR_UNABLE_TO_MOVE_REPLACEMENT) {
    // The old file is gone and the new one still has its temporary name:
    // it must not be discarded now.
    done = ::MoveFileExW(temporary.c_str(), full.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    if (!done) {
      return Replace::kFailed;
    }
  }
  if (!done) {
    return discard(failureFrom(::GetLastError()));
  }
  return Replace::kReplaced;
}

// Closes the file after the last step and tells how the save went.
SaveResult closeAfter(Handle& file, bool ok, SaveStatus failure) {
  int error = ok ? 0 : errnoFromWindows(::GetLastError());
  if (!file.close() && ok) {
    return failed(failure);
  }
  return ok ? SaveResult{} : SaveResult{failure, error};
}

// Writes a regular file in place, in the order the header gives.
SaveResult overwriteInPlace(Handle& file, std::uint64_t oldSize, std::string_view image,
                            FileKind kind) {
  bool database = kind == FileKind::kDatabase;
  std::size_t last = database ? 4 : 0;  // a database's student count goes last
  if (image.size() < last) {
    return {SaveStatus::kWriteFailed, EINVAL};  // not a database image
  }
  static constexpr std::string_view kUnloadable = "\xff\xff\xff\xff";
  // Room first: the file grows (with zeros past its old end, which no load
  // reads) before any old byte changes.
  if ((image.size() > oldSize && !setSize(file.get(), image.size())) ||
      (database && !writeAt(file.get(), kUnloadable, 0))) {
    int error = errnoFromWindows(::GetLastError());
    setSize(file.get(), oldSize);
    return {SaveStatus::kWriteFailed, error};
  }
  HANDLE handle = file.get();
  bool ok = (!database || ::FlushFileBuffers(handle) != 0) &&
            writeAt(handle, image.substr(last), last) && setSize(handle, image.size()) &&
            (!database ||
             (::FlushFileBuffers(handle) != 0 && writeAt(handle, image.substr(0, last), 0))) &&
            ::FlushFileBuffers(handle) != 0;
  return closeAfter(file, ok, SaveStatus::kInPlaceFailed);
}

SaveResult savedOrNot(Replace result) {
  switch (result) {
    case Replace::kReplaced:
      return {};
    case Replace::kCannotReplace:
      return failed(SaveStatus::kCannotOpen);
    case Replace::kFailed:
      break;
  }
  return failed(SaveStatus::kWriteFailed);
}

}  // namespace

SaveResult replaceFileContents(const std::string& fileName, std::string_view image, FileKind kind) {
  std::wstring name = wideFileName(fileName);
  std::size_t folderEnd = 0;
  std::optional<std::wstring> full =
      name.empty() ? (::SetLastError(ERROR_INVALID_NAME), std::nullopt) : fullName(name, folderEnd);
  if (!full) {
    return failed(SaveStatus::kCannotOpen);
  }
  // Opening the file itself checks that the saving user may write it, and
  // gives the in-place write its handle.
  Handle file(::CreateFileW(full->c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) {
    return ::GetLastError() == ERROR_FILE_NOT_FOUND
               ? savedOrNot(replaceWhole(*full, folderEnd, image, false))
               : failed(SaveStatus::kCannotOpen);
  }
  BY_HANDLE_FILE_INFORMATION old{};
  if (::GetFileType(file.get()) != FILE_TYPE_DISK) {
    bool ok = writeAt(file.get(), image, 0, false);  // a device: written as it stands
    return closeAfter(file, ok, SaveStatus::kWriteFailed);
  }
  if (::GetFileInformationByHandle(file.get(), &old) == 0) {
    return failed(SaveStatus::kWriteFailed);
  }
  std::uint64_t oldSize = (std::uint64_t{old.nFileSizeHigh} << 32) | old.nFileSizeLow;
  // A rename puts a new file under the name: other hard links would keep
  // the old contents.
  if (old.nNumberOfLinks <= 1) {
    file.close();
    Replace result = replaceWhole(*full, folderEnd, image, true);
    if (result != Replace::kCannotReplace) {
      return savedOrNot(result);
    }
    file = Handle(::CreateFileW(full->c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
      return failed(SaveStatus::kCannotOpen);
    }
  }
  return overwriteInPlace(file, oldSize, image, kind);
}
