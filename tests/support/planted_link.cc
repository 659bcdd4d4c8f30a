/*
 * Lays out a file closed to other users beside a sticky, world-writable folder, then plants the
 * link from a child process.
 */
#include "tests/support/planted_link.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/child_process.h"
#include "tests/support/file_bytes.h"

bool plantLinkToRootsSecret(const std::string& folder, std::string_view image) {
  const std::string shared = folder + "/shared";
  const std::string secret = folder + "/secret.db";
  const std::string link = shared + "/peek.db";
  if (::chmod(folder.c_str(), 0755) != 0 || !std::filesystem::create_directory(shared) ||
      ::chmod(shared.c_str(), 01777) != 0) {
    return false;
  }
  writeFile(secret, image);
  if (::chmod(secret.c_str(), 0600) != 0) {
    return false;
  }
  // The child gives up root before linking, so the link's owner differs from the secret's while
  // the caller keeps its privileges.
  auto planted = runInChild(
      [&] { return dropRootPrivileges() && ::symlink("../secret.db", link.c_str()) == 0 ? 0 : 1; });
  return planted == 0;
}
