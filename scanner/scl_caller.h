#pragma once

#include <cstdint>
#include <utility>

#include "scanner/scl_binding.h"

namespace vnt {

// How the worker and the download reach the communication library: through the program's
// binding (one lock per call), or, in tests, straight through a table of functions that
// script a scanner.
class SclCaller {
 public:
  explicit SclCaller(SclBinding& binding) : binding_(&binding) {}
  explicit SclCaller(const CommLibrary& table) : table_(&table) {}

  template <typename Fn, typename... Args>
  int32_t operator()(Fn CommLibrary::*entry, Args&&... args) const {
    if (table_) return (table_->*entry)(std::forward<Args>(args)...);
    return binding_->Call(entry, std::forward<Args>(args)...);
  }

  // File name of the loaded build, for the "Comm. Lib Ver: " line.
  std::string FileName() const { return table_ ? table_->file_name : binding_->FileName(); }

 private:
  SclBinding* binding_ = nullptr;
  const CommLibrary* table_ = nullptr;
};

}  // namespace vnt
