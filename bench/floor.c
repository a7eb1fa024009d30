/*
 * The floor rcheck is measured against: writes the lines of a file to
 * standard output with one write(2) each, and computes nothing.
 */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char **argv) {
  struct stat st;
  const int fd = argc == 2 ? open(argv[1], O_RDONLY) : -1;
  if (fd < 0 || fstat(fd, &st) != 0) {
    fprintf(stderr, "usage: floor FILE\n");
    return 2;
  }
  const size_t size = (size_t)st.st_size;
  size_t off = 0;
  char *const buf = malloc(size + 1);
  if (buf == NULL)
    return 1;
  int status = 0;
  while (status == 0 && off < size) {
    const ssize_t n = read(fd, buf + off, size - off);
    if (n <= 0)
      status = 1;
    else
      off += (size_t)n;
  }
  for (char *p = buf, *end = buf + off; status == 0 && p < end;) {
    const char *nl = memchr(p, '\n', (size_t)(end - p));
    const size_t n = nl ? (size_t)(nl - p) + 1 : (size_t)(end - p);
    if (write(STDOUT_FILENO, p, n) != (ssize_t)n)
      status = 1;
    p += n;
  }
  free(buf);
  return status;
}
