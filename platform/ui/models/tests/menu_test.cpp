#include "platform/ui/models/menu.h"

#include <gtest/gtest.h>

#include "platform/base/i_exception.h"
#include "platform/ui/models/rectangle.h"

namespace {

using merl::ui::Menu;

TEST(Menu, PrepareSubmenuFindsItemsAtAnyDepth) {
  Menu bar;
  bar.addCommand(1, "File");
  Menu& tools = bar.addSubmenu(2, "Tools");
  tools.addCommand(20, "Servers");
  bar.addSeparator();

  // A command item turns into a submenu item; an existing submenu is returned as it is.
  Menu& servers = bar.prepareSubmenu(20);
  servers.addCommand(200, "Start");
  EXPECT_EQ(&bar.prepareSubmenu(20), &servers);
  EXPECT_EQ(&bar.prepareSubmenu(2), &tools);
  const Menu::Item* item = bar.findItem(20);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->kind, Menu::Item::Kind::kSubmenu);
  EXPECT_EQ(item->text, "Servers");
  ASSERT_NE(bar.findItem(200), nullptr);

  // Separators carry no id: id 0 is not found through them.
  EXPECT_EQ(bar.findItem(0), nullptr);
  EXPECT_THROW(bar.prepareSubmenu(0), IInvalidParameter);
  EXPECT_THROW(bar.prepareSubmenu(99), IInvalidParameter);
}

TEST(Rectangle, CornersAreNormalised) {
  merl::ui::Rectangle r({30, 5}, {10, 40});
  EXPECT_EQ(r.minX(), 10);
  EXPECT_EQ(r.minY(), 5);
  EXPECT_EQ(r.maxX(), 30);
  EXPECT_EQ(r.maxY(), 40);
  EXPECT_FALSE(r.isEmpty());
  EXPECT_TRUE(merl::ui::Rectangle().isEmpty());
  EXPECT_EQ(r, merl::ui::Rectangle({10, 40}, {30, 5}));
}

}  // namespace
