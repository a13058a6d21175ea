#include "utility/windows/util_server_menu.h"

#include <gtest/gtest.h>

#include "platform/resource/resource_library.h"

namespace {

using merl::ui::Menu;

TEST(UtilSetServerMenu, FillsTheSubmenuWithIdsAndTexts) {
  Menu menu;
  menu.addCommand(10, "Open");
  menu.addCommand(20, "Servers");
  EXPECT_EQ(&UtilSetServerMenu(menu, 20, 5002), &menu);

  const Menu::Item* servers = menu.findItem(20);
  ASSERT_NE(servers, nullptr);
  ASSERT_NE(servers->submenu, nullptr);
  const auto& items = servers->submenu->items();
  struct Expected {
    unsigned long id;
    unsigned long textId;  // 0: separator
  };
  const Expected expected[] = {{5002, 342}, {5003, 340}, {5004, 341},
                               {0, 0},      {5006, 344}, {5007, 343}};
  ASSERT_EQ(items.size(), std::size(expected));
  merl::ResourceLibrary texts("KTXUTLRC");
  for (std::size_t i = 0; i < items.size(); ++i) {
    SCOPED_TRACE(i);
    if (expected[i].textId == 0) {
      EXPECT_EQ(items[i].kind, Menu::Item::Kind::kSeparator);
      continue;
    }
    EXPECT_EQ(items[i].kind, Menu::Item::Kind::kCommand);
    EXPECT_EQ(items[i].id, expected[i].id);
    EXPECT_EQ(items[i].text, texts.string(expected[i].textId).value());
  }
  // The id after the three first commands is left unused.
  EXPECT_EQ(menu.findItem(5005), nullptr);
}

TEST(UtilSetServerMenu, MissingItemLeavesTheMenuAlone) {
  Menu menu;
  menu.addCommand(10, "Open");
  EXPECT_NO_THROW(UtilSetServerMenu(menu, 99, 5002));
  ASSERT_EQ(menu.items().size(), 1u);
  EXPECT_EQ(menu.items()[0].submenu, nullptr);
  EXPECT_EQ(menu.findItem(5002), nullptr);
}

}  // namespace
