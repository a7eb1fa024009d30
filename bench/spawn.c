/*
 * spawn RUNS INPUT PROG [ARG...]
 *
 * Runs PROG RUNS times, one after the other, with standard input from
 * INPUT (- for spawn's own) and standard output to /dev/null, and prints for
 * each run its wall time in nanoseconds, its peak resident memory in KiB and
 * its cpu time (user and system) in nanoseconds.  A run that does not exit 0
 * ends the whole with status 1.
 */
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char **environ;

static long long now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

int main(int argc, char **argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: spawn RUNS INPUT PROG [ARG...]\n");
    return 2;
  }
  const long runs = strtol(argv[1], NULL, 10);
  for (long k = 0; k < runs; ++k) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (argv[2][0] != '-' || argv[2][1] != '\0')
      posix_spawn_file_actions_addopen(&fa, 0, argv[2], O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    const long long t0 = now();
    pid_t pid;
    if (posix_spawn(&pid, argv[3], &fa, NULL, argv + 3, environ) != 0) {
      perror(argv[3]);
      return 1;
    }
    int status;
    struct rusage ru;
    if (wait4(pid, &status, 0, &ru) != pid)
      return 1;
    const long long t1 = now();
    posix_spawn_file_actions_destroy(&fa);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      fprintf(stderr, "%s: run %ld failed\n", argv[3], k);
      return 1;
    }
    const long long cpu =
        ((long long)ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1000000000LL +
        ((long long)ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) * 1000LL;
    printf("%lld %ld %lld\n", t1 - t0, ru.ru_maxrss, cpu);
  }
  return fclose(stdout) != 0;
}
