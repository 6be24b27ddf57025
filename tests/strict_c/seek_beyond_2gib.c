/* Moves a stream beyond 2 GiB with seekFile of stdio_files.h, writes a byte there into a sparse
 * file and reads it back: built as strict C, where the header has no fseeko, and as the system's
 * own C, where it has. Answers 0 when the byte came back from where it was written. */
#include <quexon/stdio_files.h>

int main(int argc, char** argv) {
  const uint32_t offset = 3000000000U;
  FILE* file = argc == 2 ? fopen(argv[1], "wb") : NULL;
  int isRight = file && seekFile(file, offset) == 0 && fputc('Q', file) == 'Q';
  if (file && fclose(file) != 0) isRight = 0;
  file = isRight ? fopen(argv[1], "rb") : NULL;
  isRight = file && seekFile(file, 1) == 0 && seekFile(file, offset) == 0 && fgetc(file) == 'Q' &&
            fgetc(file) == EOF;
  if (file) fclose(file);
  if (argc == 2) remove(argv[1]);
  if (!isRight) fprintf(stderr, "seekFile did not reach byte %lu\n", (unsigned long)offset);
  return !isRight;
}
