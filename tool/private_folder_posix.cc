#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "tool/private_folder.h"

PrivateFolder PrivateFolder::make() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = base != nullptr && base[0] == '/' ? base : "/tmp";
  pattern += "/gradebook-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // mkdtemp makes the folder new, with mode 0700, under a random name.
  if (::mkdtemp(name.data()) == nullptr) {
    return PrivateFolder("", errno);
  }
  return PrivateFolder(name.data(), 0);
}

PrivateFolder::PrivateFolder(PrivateFolder&& other) noexcept
    : path_(std::move(other.path_)), error_(other.error_) {
  other.path_.clear();
}

PrivateFolder::~PrivateFolder() {
  if (path_.empty()) {
    return;
  }
  // Only this program's files are in it: each is removed by its name
  // within the open folder, without following any link.
  if (DIR* folder = ::opendir(path_.c_str()); folder != nullptr) {
    int fd = ::dirfd(folder);
    while (const dirent* entry = ::readdir(folder)) {
      std::string_view name = entry->d_name;
      if (name != "." && name != "..") {
        ::unlinkat(fd, entry->d_name, 0);
      }
    }
    ::closedir(folder);
  }
  ::rmdir(path_.c_str());
}
