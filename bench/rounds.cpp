// Runs whole processes in rounds, one command after the other in each round (A, B, A, B, ...),
// so that a drift of the machine's speed weighs on all of them alike. Prints one line per run
// of the measured rounds: the round, the command's index (0 = the first), the wall-clock
// seconds from start to end and the peak resident size in KiB.
//
//   rounds ROUNDS WARMUP -- COMMAND [-- COMMAND ...]
//
// A COMMAND is a program and its arguments, after any NAME=VALUE words that are set in its
// environment only. The commands' output is discarded; a command that fails ends the run.
#include <sys/resource.h>  // IWYU pragma: keep (struct rusage, which sys/wait.h only declares)
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Command {
  std::vector<std::string> environment;  // NAME=VALUE
  std::vector<std::string> words;
};

struct Run {
  double seconds = 0;
  long peakKiB = 0;
};

Run run(const Command& command) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    for (const std::string& assignment : command.environment)
      putenv(const_cast<char*>(assignment.c_str()));
    const int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, STDOUT_FILENO);
    dup2(quiet, STDERR_FILENO);
    std::vector<char*> argv;
    for (const std::string& word : command.words) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  if (child < 0 || wait4(child, &status, 0, &usage) != child) {
    std::perror("rounds");
    std::exit(1);
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "rounds: %s ended with status %d\n", command.words[0].c_str(),
                 WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    std::exit(1);
  }
  return {took.count(), usage.ru_maxrss};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5 || std::strcmp(argv[3], "--") != 0) {
    std::fprintf(stderr, "usage: rounds ROUNDS WARMUP -- COMMAND [-- COMMAND ...]\n");
    return 2;
  }
  const int rounds = std::atoi(argv[1]), warmup = std::atoi(argv[2]);
  std::vector<Command> commands;
  for (int i = 3; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") == 0) {
      commands.emplace_back();
      continue;
    }
    Command& command = commands.back();
    if (command.words.empty() && std::strchr(argv[i], '=') != nullptr)
      command.environment.emplace_back(argv[i]);
    else
      command.words.emplace_back(argv[i]);
  }
  for (const Command& command : commands) {
    if (command.words.empty()) {
      std::fprintf(stderr, "rounds: an empty command\n");
      return 2;
    }
  }
  for (int round = -warmup; round < rounds; ++round) {
    for (std::size_t index = 0; index < commands.size(); ++index) {
      const Run measured = run(commands[index]);
      if (round >= 0)
        std::printf("%d %zu %.6f %ld\n", round, index, measured.seconds, measured.peakKiB);
    }
  }
  return 0;
}
