// Times two commands run by turns, one run of each after the other, and prints the medians of
// their wall times and of the differences of each pair, with the differences' quartiles, in ms:
//
//   paired_runs RUNS COMMAND_A... -- COMMAND_B...
//
// hyperfine times one command's runs together; on a machine whose speed changes from one second
// to the next, the difference of two such blocks measured from -0.3 to 1.3 ms for a run whose own
// work is about 0.3 ms. Pairs taken by turns meet the same speed. Both run with standard input
// and output on /dev/null, as in the figure's definition; the environment is passed on.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// One run's wall time in ms; negative when it could not be started or did not end with 0.
double TimedRun(std::vector<char*>& command) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const Clock::time_point start = Clock::now();
  pid_t child = 0;
  const int failed = posix_spawn(&child, command[0], &actions, nullptr, command.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) return -1;
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return -1;
  }
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The value at a fraction of the sorted values (0.5 the median).
double At(std::vector<double> values, double fraction) {
  const auto index = static_cast<size_t>(fraction * static_cast<double>(values.size() - 1));
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(index),
                   values.end());
  return values[index];
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 0;
  std::vector<char*> first;
  std::vector<char*> second;
  std::vector<char*>* filling = &first;
  for (int index = 2; index < argc; ++index) {
    if (std::strcmp(argv[index], "--") == 0 && filling == &first) {
      filling = &second;
    } else {
      filling->push_back(argv[index]);
    }
  }
  if (runs < 1 || first.empty() || second.empty()) {
    std::fprintf(stderr, "usage: paired_runs RUNS COMMAND_A... -- COMMAND_B...\n");
    return 2;
  }
  first.push_back(nullptr);
  second.push_back(nullptr);

  // A few runs first, so that both start from a warm page cache.
  for (int warmup = 0; warmup < 10; ++warmup) {
    TimedRun(first);
    TimedRun(second);
  }
  std::vector<double> times_a, times_b, differences;
  for (int pair = 0; pair < runs; ++pair) {
    // Each takes the lead by turns, so that neither always follows the other.
    const bool a_first = pair % 2 == 0;
    const double one = TimedRun(a_first ? first : second);
    const double other = TimedRun(a_first ? second : first);
    const double a = a_first ? one : other;
    const double b = a_first ? other : one;
    if (a < 0 || b < 0) {
      std::fprintf(stderr, "paired_runs: a command failed or did not end with exit code 0\n");
      return 1;
    }
    times_a.push_back(a);
    times_b.push_back(b);
    differences.push_back(a - b);
  }
  std::printf("%.4f %.4f %.4f %.4f %.4f\n", At(times_a, 0.5), At(times_b, 0.5),
              At(differences, 0.5), At(differences, 0.25), At(differences, 0.75));
  return 0;
}
