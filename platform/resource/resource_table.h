#pragma once
// The text table of a resource library: ids in ascending order, searched by halves.
//
//   constexpr merl::ResourceText kTexts[] = {{28, "am"}, {29, "pm"}};
//   static_assert(merl::resourceTableSorted(kTexts));
//   extern "C" RESOURCE_API const char* merlResourceString(unsigned long id) {
//     return merl::findResourceText(kTexts, id);
//   }

#include <algorithm>
#include <span>

namespace merl {

struct ResourceText {
  unsigned long id;
  const char* text;
};

constexpr bool resourceTableSorted(std::span<const ResourceText> table) {
  for (std::size_t i = 1; i < table.size(); ++i)
    if (table[i - 1].id >= table[i].id) return false;
  return true;
}

// The text of an id, or null.
constexpr const char* findResourceText(std::span<const ResourceText> table, unsigned long id) {
  auto it =
      std::lower_bound(table.begin(), table.end(), id,
                       [](const ResourceText& entry, unsigned long key) { return entry.id < key; });
  return it != table.end() && it->id == id ? it->text : nullptr;
}

}  // namespace merl
