// Starts a program many times and reports how long each start takes.
//
//   spawn_timer COUNT INPUT PROGRAM [ARGUMENTS...]
//
// Each run has INPUT as standard input and /dev/null as standard output. The
// wall time of a run is from just before posix_spawn to the return of wait4;
// its CPU time comes from the child's own rusage, so the measuring process
// adds no fork of its own to it. (The child's ru_maxrss is not reported: a
// spawned child inherits the spawner's high-water mark from before its exec.)
// Prints one line:
//
//   runs=N wall_us_median=... wall_us_min=... wall_us_max=... cpu_us_median=...

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

extern char** environ;

namespace {

double secondsOf(const timeval& time) {
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

double nowSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s COUNT INPUT PROGRAM [ARGUMENTS...]\n", argv[0]);
    return 2;
  }
  int count = std::atoi(argv[1]);
  if (count <= 0) {
    std::fprintf(stderr, "COUNT must be positive\n");
    return 2;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, argv[2], O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);

  std::vector<double> wall;
  std::vector<double> cpu;
  for (int run = 0; run < count; ++run) {
    double start = nowSeconds();
    pid_t child = 0;
    if (posix_spawn(&child, argv[3], &actions, nullptr, argv + 3, environ) != 0) {
      std::perror("posix_spawn");
      return 1;
    }
    int status = 0;
    rusage usage{};
    if (::wait4(child, &status, 0, &usage) != child) {
      std::perror("wait4");
      return 1;
    }
    wall.push_back((nowSeconds() - start) * 1e6);
    cpu.push_back((secondsOf(usage.ru_utime) + secondsOf(usage.ru_stime)) * 1e6);
  }
  posix_spawn_file_actions_destroy(&actions);

  std::printf("runs=%d wall_us_median=%.1f wall_us_min=%.1f wall_us_max=%.1f cpu_us_median=%.1f\n",
              count, median(wall), *std::min_element(wall.begin(), wall.end()),
              *std::max_element(wall.begin(), wall.end()), median(cpu));
  return 0;
}
