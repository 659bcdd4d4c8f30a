// The in-memory twin of storage/file_system.h (storage/file_system_memory.h).

#include "storage/file_system_memory.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <memory>

namespace memory_file_system {

namespace {

// Keeps a whole file system in one process-wide state, so that save and load rules can run without
// a disk. A folder's entries share their nodes with a table of open handles, so an unlinked file
// lives on while it is open. A file call that can fail passes through enter() first, which counts
// it and may fail it or stop the process, and then works on the nodes; the tests' own set-up and
// look-up functions skip enter(). Written bytes stay in `bytes` until a sync copies them to
// `synced`, which is what a crash keeps. reset() must run before anything else, as it makes the
// root folder.
struct Node {
  Kind kind = Kind::kRegular;
  std::string bytes;
  std::string synced;
  std::uint64_t inode = 0;
  std::uint64_t links = 0;
  UserId owner = 0;
  UserId group = 0;
  std::uint32_t permissions = 0;
  std::map<std::string, std::string> attributes;
  std::int64_t modified = 0;
  std::int64_t changed = 0;
  bool hasReader = true;
  std::map<std::string, std::shared_ptr<Node>> entries;  // a folder's
};

// One opening of a node, with its own position. `writable` is settled when the file is opened, so
// later changes of user or permissions do not touch an open handle.
struct Open {
  std::shared_ptr<Node> node;
  std::uint64_t position = 0;
  bool writable = false;
};

struct Fault {
  Call call;
  int error;
  int nth;
};

// The one file system of the test process.
struct State {
  std::shared_ptr<Node> root;
  std::uint64_t nextInode = 1;
  std::int64_t clock = 0;
  std::intptr_t nextHandle = 3;
  std::map<std::intptr_t, Open> open;
  UserId user = 1000;
  std::vector<UserId> groups{1000};
  bool canReserve = true;
  bool unnamedFiles = true;
  std::uint64_t sizeLimit = std::numeric_limits<std::uint64_t>::max();
  std::vector<Fault> faults;
  std::vector<Call> calls;
  // 0 means no stop is set. Once a stop has happened this stays at or below the count of calls,
  // which makes every later call fail too.
  int stopAt = 0;
  // Set once, at the instant of the stop, and not rebuilt afterwards. Its having a value is what
  // marks the process as stopped.
  std::optional<std::map<std::string, std::string>> durable;
};

State& state() {
  static State the;
  return the;
}

// The node's bytes changed (and with them its facts), or its facts alone.
void modified(Node& node) { node.modified = node.changed = ++state().clock; }
// The clock moves before it is read, so no two changes share a time: at clock 4 the next change
// gets 5. That gives the node a new identity even when its size stays the same.
void changed(Node& node) { node.changed = ++state().clock; }

// The node is in no folder yet and has no links; put() or the caller adds both. The group starts
// as the owner's number, which createTemporary and setGroup may change.
std::shared_ptr<Node> newNode(Kind kind, UserId owner, std::uint32_t permissions) {
  auto node = std::make_shared<Node>();
  node->kind = kind;
  node->inode = state().nextInode++;
  node->owner = owner;
  node->group = owner;
  node->permissions = permissions;
  return node;
}

// Names are taken as they stand now, but bytes as last synced. A new file written but never
// synced, then renamed over an old one, therefore shows up under the old name with empty contents.
// Unnamed files hang in no folder and so are lost, and FIFOs and devices are left out.
void collectDurable(const Node& folder, const std::string& path,
                    std::map<std::string, std::string>& into) {
  for (const auto& [name, node] : folder.entries) {
    std::string at = path;
    at.append("/").append(name);
    if (node->kind == Kind::kFolder) {
      collectDurable(*node, at, into);
    } else if (node->kind == Kind::kRegular) {
      into[at] = node->synced;
    }
  }
}

// Every call passes here first: its faults, and the stop of the process.
int enter(Call call) {
  State& s = state();
  // Recorded before the checks, so calls() also lists those that fail, and the numbers used below
  // include the current call.
  s.calls.push_back(call);
  auto number = static_cast<int>(s.calls.size());
  if (s.stopAt != 0 && number >= s.stopAt) {
    // The snapshot is taken before the stopped call has done anything, and only once: clean-up
    // that the caller tries afterwards cannot alter what the crash left.
    if (!s.durable) {
      s.durable.emplace();
      collectDurable(*s.root, "", *s.durable);
    }
    return EIO;
  }
  // Counts this kind of call since the reset, not since failCall(). If one kWrite was made before
  // a fault with nth 2 is set, the very next kWrite fails. When several faults match, the one
  // added first wins.
  auto nth = static_cast<int>(std::count(s.calls.begin(), s.calls.end(), call));
  for (const Fault& fault : s.faults) {
    if (fault.call == call && (fault.nth == 0 || fault.nth == nth)) {
      return fault.error;
    }
  }
  return 0;
}

// A file taken past the size limit stops the process, as SIGXFSZ does.
int passedTheLimit() {
  State& s = state();
  // The call under way has already been counted, so the number is at least 1 and each later call
  // reaches it and gets EIO. This call itself returns EFBIG. The snapshot is filled here because
  // enter() keeps one that is already there.
  s.stopAt = static_cast<int>(s.calls.size());
  s.durable.emplace();
  collectDurable(*s.root, "", *s.durable);
  return EFBIG;
}

bool inGroup(UserId group) {
  const auto& groups = state().groups;
  return std::find(groups.begin(), groups.end(), group) != groups.end();
}

// Whether the user may do `what` (4 read, 2 write) with the node.
bool may(const Node& node, std::uint32_t what) {
  UserId user = state().user;
  if (user == 0) {
    return true;
  }
  // Just one class of bits counts, chosen in the order owner, group, others: an owner whose own
  // bits deny is refused even if others are allowed. With 0640, a group member gets 0640 >> 3 =
  // 064, whose low bits hold 4 (read) but not 2 (write).
  std::uint32_t bits = node.owner == user    ? node.permissions >> 6
                       : inGroup(node.group) ? node.permissions >> 3
                                             : node.permissions;
  return (bits & what) != 0;
}

// Whether the user may remove or rename over `entry` in `folder`.
int mayChange(const Node& folder, const Node* entry) {
  if (!may(folder, 2)) {
    return EACCES;
  }
  UserId user = state().user;
  bool sticky = (folder.permissions & 01000) != 0;
  // In a sticky folder, write permission is not enough: the user must own the folder or the entry,
  // or be root. With root's folder of 01777, user 1000 gets EPERM for a file of user 1001. A null
  // entry means there is nothing to replace, so folder permission decides alone.
  if (sticky && entry != nullptr && user != 0 && user != folder.owner && user != entry->owner) {
    return EPERM;
  }
  return 0;
}

// Empty parts and "." are dropped, so "/a//./b" gives "a" and "b", and "/" gives nothing. A path
// without a leading slash gives the same parts as one with it. ".." gets no special meaning and is
// looked up like any other name.
std::vector<std::string> partsOf(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    std::size_t end = slash == std::string::npos ? path.size() : slash;
    if (end > start && path.compare(start, end - start, ".") != 0) {
      parts.push_back(path.substr(start, end - start));
    }
    if (slash == std::string::npos) {
      break;
    }
    start = slash + 1;
  }
  return parts;
}

// The folder that holds `path`'s last name, or nothing.
std::shared_ptr<Node> folderOf(const std::string& path, std::string& name, int& error) {
  std::vector<std::string> parts = partsOf(path);
  std::shared_ptr<Node> folder = state().root;
  error = parts.empty() ? EISDIR : 0;
  // Stops one short of the last part, which may be missing: for "/a/b/c" it walks "a" and "b" and
  // hands back "c" as the name. Callers look the last name up themselves. `name` is set only on
  // success.
  for (std::size_t i = 0; error == 0 && i + 1 < parts.size(); ++i) {
    auto found = folder->entries.find(parts[i]);
    if (found == folder->entries.end()) {
      error = ENOENT;
    } else if (found->second->kind != Kind::kFolder) {
      error = ENOTDIR;
    } else {
      folder = found->second;
    }
  }
  if (error != 0) {
    return nullptr;
  }
  name = parts.back();
  return folder;
}

// Gives nothing for "/" as well as for a missing path, since the root is no folder's entry.
// Callers that accept the root must handle it apart, as names() does.
std::shared_ptr<Node> nodeAt(const std::string& path) {
  std::string name;
  int error = 0;
  std::shared_ptr<Node> folder = folderOf(path, name, error);
  if (!folder) {
    return nullptr;
  }
  auto found = folder->entries.find(name);
  return found == folder->entries.end() ? nullptr : found->second;
}

// The parent folder must already exist. The link count rises with the new entry, so a node put
// under a second name has two links.
void put(const std::string& path, std::shared_ptr<Node> node) {
  std::string name;
  int error = 0;
  std::shared_ptr<Node> folder = folderOf(path, name, error);
  ++node->links;
  folder->entries[name] = std::move(node);
}

file_system::Handle handleFor(std::shared_ptr<Node> node, bool writable) {
  State& s = state();
  // Numbers are not used again before the next reset, so a closed handle finds no entry in the
  // table rather than another file's.
  std::intptr_t value = s.nextHandle++;
  s.open[value] = Open{std::move(node), 0, writable};
  return file_system::Handle(value);
}

// The pointer holds until this handle is closed; opening other files does not move map entries. A
// closed or never opened handle gives null.
Open* openOf(const file_system::Handle& handle) {
  auto found = state().open.find(handle.get());
  return found == state().open.end() ? nullptr : &found->second;
}

Node* folderOf(const file_system::Place& place) {
  Open* open = openOf(place.folder);
  return open == nullptr ? nullptr : open->node.get();
}

// Takes away the name alone. The node goes when the last open handle or other name lets go of it.
// A name that is not there is no error.
void unlink(Node& folder, const std::string& name) {
  auto found = folder.entries.find(name);
  if (found != folder.entries.end()) {
    --found->second->links;
    folder.entries.erase(found);
  }
}

int writeBytes(const file_system::Handle& file, std::string_view bytes, std::uint64_t at) {
  Open* open = openOf(file);
  if (open == nullptr || !open->writable) {
    return EBADF;
  }
  Node& node = *open->node;
  modified(node);
  // A FIFO or device has no offsets: what is written is added at the end, `at` is ignored and the
  // size limit does not apply.
  if (node.kind != Kind::kRegular) {
    node.bytes.append(bytes);
    return 0;
  }
  // Ending exactly at the limit is allowed: with a limit of 100, 10 bytes at 90 fit, while 11 stop
  // the process before any of them is stored.
  if (at + bytes.size() > state().sizeLimit) {
    return passedTheLimit();
  }
  // A write past the end fills the gap with zeros: "xy" at 5 in a file of 3 bytes makes 7 bytes,
  // with zeros at 3 and 4.
  if (node.bytes.size() < at + bytes.size()) {
    node.bytes.resize(at + bytes.size(), '\0');
  }
  node.bytes.replace(at, bytes.size(), bytes);
  return 0;
}

}  // namespace

void reset() {
  State& s = state();
  // Drops the open table and starts handle numbers again at 3. Handles from before must be gone by
  // now, or a late close would be counted as a call and could close a new file with the same
  // number.
  s = State{};
  // Made after the state is cleared, since newNode() draws the inode number from it; the root thus
  // has inode 1.
  s.root = newNode(Kind::kFolder, 0, 0755);
}

void setUser(UserId user, std::vector<UserId> groups) {
  state().user = user;
  state().groups = std::move(groups);
}

void addFolder(const std::string& path, UserId owner, std::uint32_t permissions) {
  put(path, newNode(Kind::kFolder, owner, permissions));
}

void addFile(const std::string& path, std::string_view bytes, UserId owner,
             std::uint32_t permissions, Kind kind, bool hasReader) {
  std::shared_ptr<Node> node = newNode(kind, owner, permissions);
  // `bytes` is used for a regular file only; a FIFO or device starts empty. The file starts out
  // synced, so a crash before any save leaves it whole.
  if (kind == Kind::kRegular) {
    node->bytes = bytes;
    node->synced = bytes;
  }
  node->hasReader = hasReader;
  put(path, std::move(node));
}

void rewriteFile(const std::string& path, std::string_view bytes) {
  std::shared_ptr<Node> node = nodeAt(path);
  node->bytes = bytes;
  // Synced at once, so that the other program's change also survives a stop. The clock moves even
  // if the bytes are the same, so a saved identity no longer matches.
  node->synced = bytes;
  modified(*node);
}

void removeFile(const std::string& path) {
  std::string name;
  int error = 0;
  // Handles that are already open still reach the file after its name is gone.
  unlink(*folderOf(path, name, error), name);
}

void setGroup(const std::string& path, UserId group) { nodeAt(path)->group = group; }

void setAttribute(const std::string& path, const std::string& name, const std::string& value) {
  nodeAt(path)->attributes[name] = value;
}

void addHardLink(const std::string& existing, const std::string& path) {
  // Both names share one node, so a write through one shows under the other, until replace() puts
  // a new node under one of them.
  put(path, nodeAt(existing));
}

void setCanReserve(bool canReserve) { state().canReserve = canReserve; }
void setUnnamedFiles(bool unnamedFiles) { state().unnamedFiles = unnamedFiles; }
void setFileSizeLimit(std::uint64_t limit) { state().sizeLimit = limit; }

std::optional<FileFacts> facts(const std::string& path) {
  std::shared_ptr<Node> node = nodeAt(path);
  if (!node) {
    return std::nullopt;
  }
  return FileFacts{node->kind,  node->bytes, node->inode,       node->links,
                   node->owner, node->group, node->permissions, node->attributes};
}

std::vector<std::string> names(const std::string& folder) {
  std::vector<std::string> all;
  // The folder must exist. The names come out sorted, as the map keeps them.
  std::shared_ptr<Node> node = folder == "/" ? state().root : nodeAt(folder);
  for (const auto& entry : node->entries) {
    all.push_back(entry.first);
  }
  return all;
}

void failCall(Call call, int error, int nth) { state().faults.push_back({call, error, nth}); }

void stopAt(int number) { state().stopAt = number; }

// Setting stopAt() alone does not make this true; a call must have reached the stop or the size
// limit.
bool stopped() { return state().durable.has_value(); }

const std::vector<Call>& calls() { return state().calls; }

std::optional<std::string> durableContents(const std::string& path) {
  const State& s = state();
  // After a stop the path must be spelled as collectDurable() builds it, with a leading slash and
  // no "." or doubled slashes. Before a stop, nodeAt() accepts those forms too.
  if (s.durable) {
    auto found = s.durable->find(path);
    return found == s.durable->end() ? std::nullopt : std::optional(found->second);
  }
  std::shared_ptr<Node> node = nodeAt(path);
  return node ? std::optional(node->synced) : std::nullopt;
}

std::map<std::string, std::string> durableFiles(const std::string& folder) {
  const State& s = state();
  std::map<std::string, std::string> now;
  if (!s.durable) {
    collectDurable(*s.root, "", now);
  }
  std::string prefix = folder == "/" ? "/" : folder + "/";
  std::map<std::string, std::string> files;
  for (const auto& [path, bytes] : s.durable ? *s.durable : now) {
    // Keeps direct children only: for folder "/a" the prefix is "/a/", so "/a/b" is kept as "b",
    // while "/a/b/c" has a further slash and is left out.
    if (path.starts_with(prefix) && path.find('/', prefix.size()) == std::string::npos) {
      files.emplace(path.substr(prefix.size()), bytes);
    }
  }
  return files;
}

}  // namespace memory_file_system

namespace file_system {

using memory_file_system::Call;
using memory_file_system::Node;
using memory_file_system::state;

int closeHandle(std::intptr_t value) {
  int error = memory_file_system::enter(Call::kClose);
  // The entry goes even when the close is made to fail, because Handle::close() has already given
  // up its value and could not try again.
  state().open.erase(value);
  return error;
}

UserId currentUser() { return state().user; }

int resolve(const std::string& fileName, UserId /*user*/, Place& place) {
  if (int error = memory_file_system::enter(Call::kResolve); error != 0) {
    return error;
  }
  if (fileName.empty()) {
    return ENOENT;
  }
  // Any name with a final slash counts as a folder, whether or not something is there.
  if (fileName.back() == '/') {
    return EISDIR;
  }
  int error = 0;
  std::shared_ptr<Node> folder = memory_file_system::folderOf(fileName, place.name, error);
  if (!folder) {
    return error;
  }
  auto found = folder->entries.find(place.name);
  // A missing last name is a success with `exists` false, so that a new file can be made there.
  // Only a missing folder on the way is an error.
  place.exists = found != folder->entries.end();
  place.kind = place.exists ? found->second->kind : Kind::kOther;
  // This opening is not counted as a call, but the folder's later close is. Handle's assignment
  // swaps, so if `place` already held an open folder, that one is closed, and counted, at the end
  // of this statement.
  place.folder = memory_file_system::handleFor(folder, false);
  return 0;
}

namespace {

// One device; the clock stands for both times.
Identity identityOf(const Node& node) {
  return {1, node.inode, node.bytes.size(), node.modified, node.changed};
}

// Looks the name up afresh instead of relying on `place.exists`, so a file made, replaced or
// removed since the resolve is seen as it is now.
std::shared_ptr<Node> entryOf(const Place& place) {
  Node* folder = memory_file_system::folderOf(place);
  if (folder == nullptr) {
    return nullptr;
  }
  auto found = folder->entries.find(place.name);
  return found == folder->entries.end() ? nullptr : found->second;
}

}  // namespace

int openForWriting(const Place& place, Handle& file) {
  if (int error = memory_file_system::enter(Call::kOpenForWriting); error != 0) {
    return error;
  }
  std::shared_ptr<Node> node = entryOf(place);
  if (!node) {
    return ENOENT;
  }
  // Checked before permissions, so a folder gives EISDIR whoever asks. A FIFO without a reader is
  // reported only to a user who may write it.
  if (node->kind == Kind::kFolder) {
    return EISDIR;
  }
  if (!memory_file_system::may(*node, 2)) {
    return EACCES;
  }
  if (node->kind == Kind::kFifo && !node->hasReader) {
    return ENXIO;
  }
  // Nothing is truncated: the old bytes stay, and writing starts at position 0.
  file = memory_file_system::handleFor(node, true);
  return 0;
}

int openForReading(const Place& place, Handle& file) {
  if (int error = memory_file_system::enter(Call::kOpenForReading); error != 0) {
    return error;
  }
  std::shared_ptr<Node> node = entryOf(place);
  if (!node) {
    return ENOENT;
  }
  if (!memory_file_system::may(*node, 4)) {
    return EACCES;
  }
  // A folder or device opens here too; the caller learns the kind from status(). Writing through
  // this handle gives EBADF.
  file = memory_file_system::handleFor(node, false);
  return 0;
}

int status(const Handle& file, Status& facts) {
  if (int error = memory_file_system::enter(Call::kStatus); error != 0) {
    return error;
  }
  memory_file_system::Open* open = memory_file_system::openOf(file);
  if (open == nullptr) {
    return EBADF;
  }
  const Node& node = *open->node;
  facts.kind = node.kind;
  facts.size = node.bytes.size();
  facts.links = node.links;
  facts.owner = node.owner;
  facts.group = node.group;
  facts.permissions = node.permissions;
  // Both bits must be set: 01777 & 01002 is 01002, so it counts, while 01775 leaves only 01000 and
  // does not.
  facts.sharedSticky = (node.permissions & 01002) == 01002;
  facts.identity = identityOf(node);
  return 0;
}

int identify(const Place& place, Identity& identity) {
  if (int error = memory_file_system::enter(Call::kIdentify); error != 0) {
    return error;
  }
  std::shared_ptr<Node> node = entryOf(place);
  if (!node) {
    return ENOENT;
  }
  identity = identityOf(*node);
  return 0;
}

int createTemporary(const Place& place, const std::string& name, Handle& file) {
  if (int error = memory_file_system::enter(Call::kCreateTemporary); error != 0) {
    return error;
  }
  Node* folder = memory_file_system::folderOf(place);
  // Told before permissions are looked at, so a caller can turn to a named file without learning
  // yet whether it may write in the folder.
  if (name.empty() && !state().unnamedFiles) {
    return EOPNOTSUPP;
  }
  if (!memory_file_system::may(*folder, 2)) {
    return EACCES;
  }
  if (folder->entries.count(name) != 0) {
    return EEXIST;
  }
  UserId user = state().user;
  std::shared_ptr<Node> node = memory_file_system::newNode(Kind::kRegular, user, 0600);
  node->group = state().groups.empty() ? user : state().groups.front();
  // An unnamed file stays at zero links and is held by its handle alone, so closing it before
  // nameUnnamed() loses it.
  if (!name.empty()) {
    node->links = 1;
    folder->entries[name] = node;
  }
  file = memory_file_system::handleFor(node, true);
  return 0;
}

int nameUnnamed(const Handle& file, const Place& place, const std::string& name) {
  if (int error = memory_file_system::enter(Call::kNameUnnamed); error != 0) {
    return error;
  }
  Node* folder = memory_file_system::folderOf(place);
  if (folder->entries.count(name) != 0) {
    return EEXIST;
  }
  // The open file itself gets the name: its bytes, synced state and handle stay the same, and its
  // links go from 0 to 1.
  std::shared_ptr<Node> node = memory_file_system::openOf(file)->node;
  ++node->links;
  folder->entries[name] = node;
  return 0;
}

// Only root gives away a file or gives a security attribute; a group is
// given only by one of its members.
int giveAttributes(const Handle& file, const Handle& old, const Status& oldFacts, bool keepOwner) {
  if (int error = memory_file_system::enter(Call::kGiveAttributes); error != 0) {
    return error;
  }
  Node& node = *memory_file_system::openOf(file)->node;
  const Node& from = *memory_file_system::openOf(old)->node;
  bool root = state().user == 0;
  // Every refusal comes before the first change, so after EPERM the new file is as it was and the
  // call can be made again with other arguments. A user who is not root is refused `keepOwner`
  // even for a file of their own.
  if ((keepOwner && !root) || (!root && !memory_file_system::inGroup(oldFacts.group))) {
    return EPERM;
  }
  for (const auto& attribute : from.attributes) {
    if (!root && attribute.first.rfind("security.", 0) == 0) {
      return EPERM;
    }
  }
  if (keepOwner) {
    node.owner = oldFacts.owner;
  }
  node.group = oldFacts.group;
  node.attributes = from.attributes;
  node.permissions = oldFacts.permissions;
  memory_file_system::changed(node);
  return 0;
}

int giveNewFileAttributes(const Handle& file) {
  if (int error = memory_file_system::enter(Call::kGiveNewFileAttributes); error != 0) {
    return error;
  }
  Node& node = *memory_file_system::openOf(file)->node;
  // Fixed, so results do not depend on the umask of the process that runs the tests.
  node.permissions = 0644;  // 0666 less the umask 022
  memory_file_system::changed(node);
  return 0;
}

int replace(const Place& place, const std::string& temporary, Handle& /*old*/) {
  // Fetched before the call is counted, because the failure path below needs the folder too.
  Node* folder = memory_file_system::folderOf(place);
  int error = memory_file_system::enter(Call::kReplace);
  auto target = folder->entries.find(place.name);
  if (error == 0) {
    error = memory_file_system::mayChange(
        *folder, target == folder->entries.end() ? nullptr : target->second.get());
  }
  if (error != 0) {
    // The temporary file is removed from the live folder even when the process has stopped, but
    // the snapshot was taken in enter(), so after a crash the temporary file is still found there.
    if (memory_file_system::mayChange(*folder, nullptr) == 0) {
      memory_file_system::unlink(*folder, temporary);
    }
    return error;
  }
  // Held here so that the node outlives the removal of its old name. `temporary` must be in the
  // folder.
  std::shared_ptr<Node> node = folder->entries.at(temporary);
  memory_file_system::unlink(*folder, place.name);
  // Erased directly, not through unlink(): the file only changes its name, so its link count must
  // stay. The old file did lose a name, and unlink() above lowered its count; handles to it still
  // work.
  folder->entries.erase(temporary);
  folder->entries[place.name] = node;
  return 0;
}

int remove(const Place& place, const std::string& name) {
  if (int error = memory_file_system::enter(Call::kRemove); error != 0) {
    return error;
  }
  Node* folder = memory_file_system::folderOf(place);
  auto found = folder->entries.find(name);
  if (found == folder->entries.end()) {
    return ENOENT;
  }
  // Depends on the folder and its sticky bit, not on the file's own permission bits: a read-only
  // file can be removed.
  if (int error = memory_file_system::mayChange(*folder, found->second.get()); error != 0) {
    return error;
  }
  memory_file_system::unlink(*folder, name);
  return 0;
}

int write(const Handle& file, std::string_view bytes) {
  if (int error = memory_file_system::enter(Call::kWrite); error != 0) {
    return error;
  }
  memory_file_system::Open* open = memory_file_system::openOf(file);
  // A handle that is not open goes on with 0, and writeBytes() answers EBADF, so `open` is used
  // below only when it is not null. Position moves on success alone: "ab" then "cd" land at 0 and
  // 2.
  std::uint64_t at = open == nullptr ? 0 : open->position;
  int error = memory_file_system::writeBytes(file, bytes, at);
  if (error == 0) {
    open->position += bytes.size();
  }
  return error;
}

int writeAt(const Handle& file, std::string_view bytes, std::uint64_t offset) {
  if (int error = memory_file_system::enter(Call::kWriteAt); error != 0) {
    return error;
  }
  // Leaves the handle's position where it was, so it does not affect where the next write() goes.
  return memory_file_system::writeBytes(file, bytes, offset);
}

int writeToDevice(const Handle& file, std::string_view bytes) {
  if (int error = memory_file_system::enter(Call::kWriteToDevice); error != 0) {
    return error;
  }
  return memory_file_system::writeBytes(file, bytes, 0);
}

int setSize(const Handle& file, std::uint64_t size) {
  if (int error = memory_file_system::enter(Call::kSetSize); error != 0) {
    return error;
  }
  memory_file_system::Open* open = memory_file_system::openOf(file);
  if (open == nullptr || !open->writable) {
    return EBADF;
  }
  // Shrinking cuts the end off and growing adds zeros. `synced` keeps the old contents until the
  // next sync, so a crash before then undoes this.
  open->node->bytes.resize(size, '\0');
  memory_file_system::modified(*open->node);
  return 0;
}

int reserve(const Handle& file, std::uint64_t currentSize, std::uint64_t size) {
  if (int error = memory_file_system::enter(Call::kReserve); error != 0) {
    return error;
  }
  if (!state().canReserve) {
    return EOPNOTSUPP;
  }
  // Tested even when the file need not grow. Asking for more than the limit stops the process;
  // asking for exactly the limit does not.
  if (size > state().sizeLimit) {
    return memory_file_system::passedTheLimit();
  }
  memory_file_system::Open* open = memory_file_system::openOf(file);
  if (size > currentSize) {
    // Grows and never shrinks: 10 bytes with a `size` of 50 become 50, the new ones zero, while a
    // file already longer than `size` keeps its length. The file's identity changes with it.
    open->node->bytes.resize(std::max<std::uint64_t>(size, open->node->bytes.size()), '\0');
    memory_file_system::modified(*open->node);
  }
  return 0;
}

namespace {

// Both syncs keep the contents as they are: the file system keeps no facts
// apart from them.
int syncContents(Call call, const Handle& file) {
  if (int error = memory_file_system::enter(call); error != 0) {
    return error;
  }
  Node& node = *memory_file_system::openOf(file)->node;
  // Takes the whole file, whichever handle wrote it. A fault or stop returns above, so `synced`
  // then still holds what the previous sync left.
  node.synced = node.bytes;
  return 0;
}

}  // namespace

int syncData(const Handle& file) { return syncContents(Call::kSyncData, file); }

int sync(const Handle& file) { return syncContents(Call::kSync, file); }

// Counted and able to fail, but otherwise without effect: the snapshot takes names as they stand,
// so a rename lasts through a crash even without this call.
int syncFolder(const Place& /*place*/) { return memory_file_system::enter(Call::kSyncFolder); }

int read(const Handle& file, char* into, std::size_t size, std::size_t& got) {
  got = 0;
  if (int error = memory_file_system::enter(Call::kRead); error != 0) {
    return error;
  }
  memory_file_system::Open& open = *memory_file_system::openOf(file);
  const std::string& bytes = open.node->bytes;
  // Near the end fewer bytes come back: with 10 bytes, position 8 and `size` 4, `got` is 2 and the
  // position becomes 10. The next read gives 0, which is how the caller sees the end.
  std::size_t left = open.position < bytes.size() ? bytes.size() - open.position : 0;
  got = std::min(size, left);
  bytes.copy(into, got, open.position);
  open.position += got;
  return 0;
}

std::uint64_t fileSizeLimit() { return state().sizeLimit; }

}  // namespace file_system
