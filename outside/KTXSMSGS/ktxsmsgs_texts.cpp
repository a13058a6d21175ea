// The data-description ("DDS") message texts: severity letter, a blank, the text with %1 to %3
// for inserts.

#include "platform/resource/resource_table.h"

namespace {

constexpr merl::ResourceText kTexts[] = {
    {1, "E The data description %1 is not valid: %2 %3"},
    {2, "W The data description %1 has a warning: %2 %3"},
    {3, "I Data description %1: %2 %3"},
};
static_assert(merl::resourceTableSorted(kTexts));

}  // namespace

extern "C" __attribute__((visibility("default"))) const char* merlResourceString(unsigned long id) {
  return merl::findResourceText(kTexts, id);
}
