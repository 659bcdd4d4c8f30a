// What a saved file keeps on Windows: the save puts a new file under the
// name, which takes the old file's security descriptor (owner, group and
// a DACL of its own), attributes and creation time.

#include <windows.h>
// windows.h first: sddl.h needs its types.
#include <sddl.h>

#include <gtest/gtest.h>

#include <string>

#include "storage/file_replace.h"
#include "tests/support/database_image.h"
#include "tests/support/file_bytes.h"
#include "tests/support/program_run.h"
#include "tests/support/windows_process.h"

namespace {

// What tells the files apart and what the save must keep.
struct Kept {
  unsigned long long index = 0;
  std::wstring security;  // owner, group and DACL as SDDL
  DWORD attributes = 0;
  unsigned long long created = 0;
};

Kept keptOf(const std::string& name) {
  Kept kept;
  HANDLE file = ::CreateFileW(wide(name).c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(file, INVALID_HANDLE_VALUE) << name;
  BY_HANDLE_FILE_INFORMATION info{};
  EXPECT_NE(::GetFileInformationByHandle(file, &info), 0);
  kept.index = (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  kept.attributes = info.dwFileAttributes;
  kept.created = (static_cast<unsigned long long>(info.ftCreationTime.dwHighDateTime) << 32) |
                 info.ftCreationTime.dwLowDateTime;
  constexpr SECURITY_INFORMATION kParts =
      OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
  DWORD size = 0;
  ::GetKernelObjectSecurity(file, kParts, nullptr, 0, &size);
  std::string descriptor(size, '\0');
  EXPECT_NE(::GetKernelObjectSecurity(file, kParts, descriptor.data(), size, &size), 0);
  wchar_t* text = nullptr;
  EXPECT_NE(::ConvertSecurityDescriptorToStringSecurityDescriptorW(
                descriptor.data(), SDDL_REVISION_1, kParts, &text, nullptr),
            0);
  if (text != nullptr) {
    kept.security = text;
    ::LocalFree(text);
  }
  ::CloseHandle(file);
  return kept;
}

// A DACL of the file's own, cut off from the folder's: only the system and
// the file's owner `owner` (an SDDL SID) may get at it. (Wine keeps a DACL
// as the file's permission bits: here 0600, not a new file's 0644.)
void giveOwnDacl(const std::string& name, const std::wstring& owner) {
  std::wstring dacl = L"D:P(A;;FA;;;SY)(A;;FA;;;" + owner + L")";
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_NE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(dacl.c_str(), SDDL_REVISION_1,
                                                                   &descriptor, nullptr),
            0);
  EXPECT_NE(::SetFileSecurityW(wide(name).c_str(), DACL_SECURITY_INFORMATION, descriptor), 0);
  ::LocalFree(descriptor);
}

// The owner's SID in an SDDL text "O:sidG:...".
std::wstring ownerIn(const std::wstring& security) {
  std::size_t group = security.find(L"G:");
  return security.starts_with(L"O:") && group != std::wstring::npos ? security.substr(2, group - 2)
                                                                    : std::wstring();
}

void setCreationTime(const std::string& name, unsigned long long time) {
  HANDLE file = ::CreateFileW(wide(name).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  FILETIME created{static_cast<DWORD>(time), static_cast<DWORD>(time >> 32)};
  EXPECT_NE(::SetFileTime(file, &created, nullptr, nullptr), 0);
  ::CloseHandle(file);
}

TEST(SavedFileOnWindows, TheNewFileKeepsTheOldOnesSecurityAttributesAndCreationTime) {
  ScratchFolder folder;
  std::string name = folder.file("class.db");
  writeFile(name, kExampleImage);
  std::wstring owner = ownerIn(keptOf(name).security);
  ASSERT_FALSE(owner.empty());
  giveOwnDacl(name, owner);
  ASSERT_NE(::SetFileAttributesW(wide(name).c_str(), FILE_ATTRIBUTE_HIDDEN), 0);
  constexpr unsigned long long kFebruary2001 = 126256320000000000ULL;
  setCreationTime(name, kFebruary2001);
  Kept old = keptOf(name);
  ASSERT_EQ(old.security.find(L";;;WD)"), std::wstring::npos) << utf8(old.security);

  std::string image = le32(2) + studentRecord("Bob", "B02", {}) + studentRecord("Ann", "C03", {1});
  ASSERT_EQ(replaceFileContents(name, image).status, SaveStatus::kSaved);
  Kept saved = keptOf(name);
  EXPECT_EQ(readFile(name), image);
  EXPECT_NE(saved.index, old.index) << "written in place, not replaced";
  EXPECT_EQ(utf8(saved.security), utf8(old.security));
  EXPECT_NE(saved.attributes & FILE_ATTRIBUTE_HIDDEN, 0U) << std::hex << saved.attributes;
  // Wine cannot set a creation time on Linux file systems.
  if (old.created == kFebruary2001) {
    EXPECT_EQ(saved.created, kFebruary2001);
  }
}

}  // namespace
