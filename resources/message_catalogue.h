#pragma once

#include <span>
#include <string>
#include <string_view>

namespace vnt {

// The program's message catalogue: every user-visible text is looked up by its numeric id.
// The call site passes its own built-in text, which is used only when the catalogue has no
// entry for the id; the catalogue text wins.
std::string Msg(int id, std::string_view fallback);

// The catalogue text for an id, or nullptr when the catalogue has none.
const char* CatalogueText(int id);

// Every id the catalogue holds, in ascending order.
std::span<const int> CatalogueIds();

}  // namespace vnt
