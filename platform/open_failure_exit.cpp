/*
 * Prints the path to standard error, copied into a string because %s needs a terminating NUL, then
 * exits with status 1.
 */
#include "platform/open_failure_exit.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace vnt {

void ExitCantOpenFile(std::string_view path) {
  std::string p(path);
  std::fprintf(stderr, "Can't open file %s\n", p.c_str());
  std::fflush(stderr);
  std::exit(1);
}

}  // namespace vnt
