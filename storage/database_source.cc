// A load's rules: which files are opened and read (storage/database_source.h).

#include "storage/database_source.h"

#include <cerrno>

#include "storage/shared_folder.h"

namespace {

namespace fs = file_system;

// Why a file that is not a regular one is not read.
LoadReason notRegular(fs::Kind kind) {
  return kind == fs::Kind::kFolder ? LoadReason::kFolder : LoadReason::kNotRegular;
}

}  // namespace

// A FIFO could keep the load waiting, or stream without end, and opening a
// device may act on it: the entry is looked at before it is opened, and
// should it have become a link or a FIFO since, the open neither follows
// nor waits for it, and its status tells.
DatabaseSource::DatabaseSource(const std::string& fileName) {
  fs::UserId user = fs::currentUser();
  fs::Place place;
  int error = fs::resolve(fileName, user, place);
  if (error != 0 || !place.exists) {
    if (error == 0) {
      sighting_.seen = FileSighting::Seen::kMissing;
    }
    refuse(error != 0 ? error : ENOENT, LoadReason::kSystemError);
    return;
  }
  if (place.kind != fs::Kind::kRegular) {
    refuse(0, notRegular(place.kind));
    return;
  }
  fs::Status facts;
  error = fs::openForReading(place, file_);
  if (error == 0) {
    error = fs::status(file_, facts);
  }
  if (error != 0) {
    refuse(error, LoadReason::kSystemError);
    return;
  }
  if (facts.kind != fs::Kind::kRegular) {
    refuse(0, notRegular(facts.kind));
    return;
  }
  sighting_ = {FileSighting::Seen::kFile, facts.identity};
  if (!trustedInFolder(place.folder, facts.owner, user)) {
    refuse(EACCES, LoadReason::kSystemError);  // as the kernel's protected_regular says it
    return;
  }
  size_ = facts.size;
}

void DatabaseSource::refuse(int systemError, LoadReason why) {
  (void)file_.close();
  systemError_ = systemError;
  whyNotOpen_ = systemError != 0 ? LoadReason::kSystemError : why;
}

std::size_t DatabaseSource::read(char* into, std::size_t size) {
  std::size_t got = 0;
  if (int error = fs::read(file_, into, size, got); error != 0) {
    systemError_ = error;
    return 0;
  }
  return got;
}
