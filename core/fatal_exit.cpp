#include "core/fatal_exit.h"

#include <unistd.h>

#include <cstdio>

namespace vnt {

void FatalExit::Install(Handler handler) {
  std::lock_guard lock(mutex_);
  handler_ = std::move(handler);
}

void FatalExit::Request(const FatalError& error) {
  Handler handler;
  {
    std::lock_guard lock(mutex_);
    requested_ = true;
    handler = handler_;
  }
  if (handler) {
    handler(error);
  } else {
    EndProcess(error);
  }
}

bool FatalExit::Requested() const {
  std::lock_guard lock(mutex_);
  return requested_;
}

void FatalExit::EndProcess(const FatalError& error) {
  if (!error.message.empty()) std::fprintf(stderr, "%s\n", error.message.c_str());
  std::fflush(nullptr);
  // _exit, not exit: another thread may be inside the program's objects, and running the
  // exit-time destructors under it would crash instead of ending with the status.
  _exit(error.status);
}

FatalError CantOpenFile(const std::string& path) {
  return FatalError{1, "Can't open file " + path};
}

FatalError CantWriteFile(const std::string& path) {
  return FatalError{1, "Can't write file " + path};
}

}  // namespace vnt
