#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vnt {

// An in-process table of named atoms, 16-bit values from 0xC000 up, that serve as hot-key
// ids. A name added again gets the same atom and needs one more Delete to go; a deleted
// atom's value is handed out again. Names compare exactly. Used by one thread (the UI).
class AtomTable {
 public:
  static constexpr uint16_t kFirstAtom = 0xC000;
  static constexpr size_t kMaxNameLength = 255;

  // name_prefix: the start of the names NextName forms (the program's file name).
  explicit AtomTable(std::string name_prefix = {});

  // Adds name, or counts one more reference when it is there already; its atom. 0 when the
  // name is empty or longer than kMaxNameLength, or every value is taken.
  uint16_t Add(std::string_view name);
  // The atom of name, 0 when it is not in the table.
  uint16_t Find(std::string_view name) const;
  // Drops one reference to atom; the atom goes with its last reference. False when the
  // table has no such atom.
  bool Delete(uint16_t atom);
  // The name of atom, nullopt when the table has no such atom.
  std::optional<std::string> Name(uint16_t atom) const;
  size_t Size() const { return by_atom_.size(); }

  // The name for the next hot-key atom: the prefix followed by a decimal counter that
  // starts at 1 and grows by one with every call in the table's life.
  std::string NextName();

 private:
  struct Entry {
    std::string name;
    int references = 0;
  };

  std::string prefix_;
  uint64_t counter_ = 0;
  std::map<uint16_t, Entry> by_atom_;
  std::map<std::string, uint16_t, std::less<>> by_name_;
};

}  // namespace vnt
