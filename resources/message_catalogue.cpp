#include "resources/message_catalogue.h"

#include <algorithm>
#include <iterator>

namespace vnt {
namespace {

struct CatalogueEntry {
  int id;
  const char* text;
};

// Sorted by id.
constexpr CatalogueEntry kCatalogue[] = {
    {4444, "VANTREL"},
    {4452, "Error Report"},
};

}  // namespace

const char* CatalogueText(int id) {
  auto it = std::lower_bound(std::begin(kCatalogue), std::end(kCatalogue), id,
                             [](const CatalogueEntry& e, int key) { return e.id < key; });
  if (it == std::end(kCatalogue) || it->id != id) return nullptr;
  return it->text;
}

std::string Msg(int id, std::string_view fallback) {
  if (const char* text = CatalogueText(id)) return text;
  return std::string(fallback);
}

}  // namespace vnt
