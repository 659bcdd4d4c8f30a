// The Windows twin of child_process.cc. Windows cannot fork: the body runs
// on a thread of its own instead, which a deadline cannot kill. A body that
// passes the deadline is left running and reported as not ended.

#include <future>
#include <memory>
#include <thread>

#include "tests/support/child_process.h"

std::optional<int> runInChild(const std::function<int()>& body,
                              std::chrono::milliseconds deadline) {
  auto task = std::make_shared<std::packaged_task<int()>>(body);
  std::future<int> result = task->get_future();
  std::thread([task] { (*task)(); }).detach();
  if (result.wait_for(deadline) != std::future_status::ready) {
    return std::nullopt;
  }
  return result.get();
}

// Windows has no root to leave: the tests run as the user they are.
bool dropRootPrivileges() { return true; }
