#pragma once

#include <chrono>
#include <functional>
#include <optional>

// Running a piece of a test in a forked copy of the test process: for checks
// that might hang (they are killed at the deadline) and for checks that must
// run without root's privileges.

// Runs `body` in a child process and gives the value it returned as the
// child's exit code; nothing when the child did not end by `deadline` (it
// is then killed) or was ended by a signal. `body` must not use gtest
// assertions: it reports through its result only.
std::optional<int> runInChild(const std::function<int()>& body,
                              std::chrono::milliseconds deadline = std::chrono::seconds(10));

// Exit code of a child that could not drop root's privileges.
inline constexpr int kCouldNotDropPrivileges = 77;

// Makes the calling process the unprivileged user nobody (uid and gid 65534)
// when it runs as root, so that permission bits bind it; a process that is
// not root stays as it is. False when root could not be left.
bool dropRootPrivileges();
