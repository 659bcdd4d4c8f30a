#include "tool/details_io.h"

#include <cerrno>
#include <vector>

#include "storage/database_source.h"
#include "tool/class_details_file.h"
#include "tool/file_name_text.h"
#include "tool/tool_io.h"
#include "tool/translation.h"

namespace {

// The open file's bytes, at most its size when it was opened; false when
// a read failed.
bool readAll(DatabaseSource& source, std::string& bytes) {
  bytes.resize(static_cast<std::size_t>(source.size()));
  std::size_t got = 0;
  while (got < bytes.size()) {
    std::size_t read = source.read(bytes.data() + got, bytes.size() - got);
    if (read == 0) {
      break;
    }
    got += read;
  }
  bytes.resize(got);
  return source.systemError() == 0;
}

// The load's result for a file that could not be opened or read, as
// reportLoad says it of a database.
LoadResult failure(const DatabaseSource& source, LoadStatus status) {
  LoadResult result;
  result.status = status;
  result.why.code =
      status == LoadStatus::kCannotOpen ? source.whyNotOpen() : LoadReason::kSystemError;
  result.systemError = source.systemError();
  return result;
}

}  // namespace

int loadDetails(const std::string& database, ClassDetails& details, FileSighting* sighting) {
  details = {};
  std::string name = detailsFileName(database);
  DatabaseSource source(name);
  if (sighting != nullptr) {
    *sighting = source.sighting();
  }
  if (!source.isOpen()) {
    // No file, not even its folder (import --into makes a new one), or a
    // name longer than a file's can be (a class's name may take nearly
    // all of one).
    if (source.sighting().seen == FileSighting::Seen::kMissing || source.systemError() == ENOENT ||
        source.systemError() == ENAMETOOLONG) {
      return kExitDone;
    }
    return reportLoad(name, failure(source, LoadStatus::kCannotOpen));
  }
  if (source.size() > kMostDetailsBytes) {
    say(fill(_("%1: larger than %2 bytes"),
             {shownFileName(name), std::to_string(kMostDetailsBytes)}));
    return kExitRefused;
  }
  std::string text;
  if (!readAll(source, text)) {
    return reportLoad(name, failure(source, LoadStatus::kReadFailed));
  }
  std::vector<DetailsProblem> problems;
  if (parseDetails(text, details, problems)) {
    return kExitDone;
  }
  std::string shown = shownFileName(name);
  for (const DetailsProblem& problem : problems) {
    say(shown + ":" + std::to_string(problem.line) + ": " + problem.what);
  }
  return kExitRefused;
}

int loadClass(const std::string& database, StudentList& students, ClassDetails& details,
              FileSighting* sighting) {
  int status = loadDatabase(database, students);
  return status == kExitDone ? loadDetails(database, details, sighting) : status;
}

FileSighting detailsSighting(const std::string& database) {
  return DatabaseSource(detailsFileName(database)).sighting();
}
