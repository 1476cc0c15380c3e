/*
 * Keeps two maps that are added to and erased from together: by_atom_ holds each atom's name and
 * reference count in value order, and by_name_ maps names back to atoms for Add and Find.
 */
#include "platform/x11/atom_table.h"

#include <utility>

namespace vnt {

AtomTable::AtomTable(std::string name_prefix) : prefix_(std::move(name_prefix)) {}

uint16_t AtomTable::Add(std::string_view name) {
  if (name.empty() || name.size() > kMaxNameLength) return 0;
  if (auto it = by_name_.find(name); it != by_name_.end()) {
    ++by_atom_[it->second].references;
    return it->second;
  }
  // The lowest free value.
  uint32_t atom = kFirstAtom;
  // by_atom_ iterates in increasing order, so the first gap is found: with 0xC000 and 0xC002 in
  // use, 0xC001 is returned.
  for (const auto& [used, entry] : by_atom_) {
    if (used != atom) break;
    ++atom;
  }
  if (atom > 0xFFFF) return 0;
  const auto value = static_cast<uint16_t>(atom);
  by_atom_[value] = Entry{std::string(name), 1};
  by_name_.emplace(std::string(name), value);
  return value;
}

uint16_t AtomTable::Find(std::string_view name) const {
  auto it = by_name_.find(name);
  return it != by_name_.end() ? it->second : 0;
}

bool AtomTable::Delete(uint16_t atom) {
  auto it = by_atom_.find(atom);
  if (it == by_atom_.end()) return false;
  // The name is erased from both maps only when the count reaches zero.
  if (--it->second.references == 0) {
    by_name_.erase(it->second.name);
    by_atom_.erase(it);
  }
  return true;
}

std::optional<std::string> AtomTable::Name(uint16_t atom) const {
  auto it = by_atom_.find(atom);
  if (it == by_atom_.end()) return std::nullopt;
  return it->second.name;
}

std::string AtomTable::NextName() {
  // The counter grows before use, so the first name ends in 1.
  return prefix_ + std::to_string(++counter_);
}

}  // namespace vnt
