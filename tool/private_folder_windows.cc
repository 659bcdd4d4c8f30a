#include <windows.h>

#include <sddl.h>

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "platform/windows_errors.h"
#include "storage/temporary_name.h"
#include "text/wide_text.h"
#include "tool/private_folder.h"

namespace {

// The folder's descriptor: full access for its owner alone, nothing
// inherited from the folder above.
constexpr const wchar_t* kOwnerOnly = L"D:P(A;OICI;FA;;;OW)";

// The folder's short name where the long one is not ASCII (a user's name in
// Chinese, say) and the volume has short names: a library that opens files
// through the C library's narrow functions takes them in the ANSI code page.
std::wstring asciiForm(const std::wstring& path) {
  auto ascii = [](std::wstring_view text) {
    return std::all_of(text.begin(), text.end(), [](wchar_t c) { return c < 0x80; });
  };
  if (ascii(path)) {
    return path;
  }
  wchar_t shortPath[MAX_PATH + 1] = {};
  DWORD length = ::GetShortPathNameW(path.c_str(), shortPath, MAX_PATH + 1);
  if (length == 0 || length > MAX_PATH || !ascii(std::wstring_view(shortPath, length))) {
    return path;
  }
  return std::wstring(shortPath, length);
}

}  // namespace

PrivateFolder PrivateFolder::make() {
  wchar_t base[MAX_PATH + 1] = {};
  DWORD length = ::GetTempPathW(MAX_PATH + 1, base);
  if (length == 0 || length > MAX_PATH) {
    return PrivateFolder("", errnoFromWindows(::GetLastError()));
  }
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::ConvertStringSecurityDescriptorToSecurityDescriptorW(kOwnerOnly, SDDL_REVISION_1,
                                                             &descriptor, nullptr) == 0) {
    return PrivateFolder("", errnoFromWindows(::GetLastError()));
  }
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  std::wstring path;
  DWORD error = ERROR_ALREADY_EXISTS;
  // A random name, made new: a name someone else took is tried again.
  for (int attempt = 0; attempt < 8 && error == ERROR_ALREADY_EXISTS; ++attempt) {
    wchar_t name[32];
    std::swprintf(name, 32, L"gradebook-%016llx", unguessableBits());
    path = std::wstring(base, length) + name;
    error = ::CreateDirectoryW(path.c_str(), &attributes) != 0 ? ERROR_SUCCESS : ::GetLastError();
  }
  ::LocalFree(descriptor);
  if (error != ERROR_SUCCESS) {
    return PrivateFolder("", errnoFromWindows(error));
  }
  return PrivateFolder(narrowText(asciiForm(path), CP_UTF8), 0);
}

PrivateFolder::PrivateFolder(PrivateFolder&& other) noexcept
    : path_(std::move(other.path_)), error_(other.error_) {
  other.path_.clear();
}

PrivateFolder::~PrivateFolder() {
  if (path_.empty()) {
    return;
  }
  std::wstring folder = wideFileName(path_);
  WIN32_FIND_DATAW found{};
  HANDLE search = ::FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      std::wstring_view name = found.cFileName;
      if (name != L"." && name != L"..") {
        ::DeleteFileW((folder + L"\\" + found.cFileName).c_str());
      }
    } while (::FindNextFileW(search, &found) != 0);
    ::FindClose(search);
  }
  ::RemoveDirectoryW(folder.c_str());
}
