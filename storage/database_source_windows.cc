// Opening and reading a database file for a load on Windows.

#include <windows.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "storage/database_source.h"
#include "storage/windows_support.h"

namespace {

HANDLE handleOf(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

// A folder is told by its attributes before anything is opened; a device
// (CON, NUL, a named pipe) by its type once open, and it is not read.
DatabaseSource::DatabaseSource(const std::string& fileName) {
  std::wstring name = wideFileName(fileName);
  if (name.empty()) {
    refuse(ENOENT, {});
    return;
  }
  DWORD attributes = ::GetFileAttributesW(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    refuse(errnoFromWindows(::GetLastError()), {});
    return;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    refuse(0, LoadReason::kFolder);
    return;
  }
  HANDLE file = ::CreateFileW(name.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    refuse(errnoFromWindows(::GetLastError()), {});
    return;
  }
  handle_ = reinterpret_cast<std::intptr_t>(file);
  if (::GetFileType(file) != FILE_TYPE_DISK) {
    refuse(0, LoadReason::kNotRegular);
    return;
  }
  LARGE_INTEGER size{};
  if (::GetFileSizeEx(file, &size) == 0) {
    refuse(errnoFromWindows(::GetLastError()), {});
    return;
  }
  size_ = static_cast<uint64_t>(size.QuadPart);
}

DatabaseSource::~DatabaseSource() {
  if (isOpen()) {
    ::CloseHandle(handleOf(handle_));
  }
}

void DatabaseSource::refuse(int systemError, LoadReason why) {
  if (isOpen()) {
    ::CloseHandle(handleOf(std::exchange(handle_, kNoHandle)));
  }
  systemError_ = systemError;
  whyNotOpen_ = systemError != 0 ? LoadReason::kSystemError : why;
}

std::size_t DatabaseSource::read(char* into, std::size_t size) {
  DWORD got = 0;
  if (::ReadFile(handleOf(handle_), into, static_cast<DWORD>(size), &got, nullptr) == 0) {
    systemError_ = errnoFromWindows(::GetLastError());
    return 0;
  }
  return got;
}
