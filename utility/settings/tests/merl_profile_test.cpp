#include "utility/settings/merl_profile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using merl::ui::Rectangle;
using Strings = std::vector<std::string>;

TEST(MERLProfile, ProfileNamesAndTheIgnoredFileName) {
  MERLProfile root(nullptr, "KTXCMERL.INI", 0);
  EXPECT_EQ(root.profileName(), "NVK\\BRTK Client Server for ZR/600");
  EXPECT_EQ(root.getFileName("", "OTHER.INI"), "NVK\\BRTK Client Server for ZR/600");
  EXPECT_EQ(root.getFileName("Application settings", nullptr),
            "NVK\\BRTK Client Server for ZR/600\\Application settings");
  root.setText("MERLINIDIR", "/opt/merl", "Environment");
  // An empty sub-name and another file name open the same root profile.
  MERLProfile again("", "ANY.INI", 0);
  EXPECT_EQ(again.textWithKey("merlinidir", "environment"), "/opt/merl");
  MERLProfile sub("Some Part", "KTXCMERL.INI", 0);
  EXPECT_FALSE(sub.containsApplication("Environment"));
}

TEST(MERLProfile, DialogPositionsAreStoredNormalised) {
  MERLProfile profile("Dialogs", "KTXCMERL.INI", 0);
  EXPECT_EQ(profile.saveDialogPositionSize("ServerDialog", Rectangle({300, 40}, {10, 500})), 1);
  // The dialog became the default application; the keys were written in this order.
  EXPECT_EQ(profile.keyNames(), (Strings{"LEFT", "BOTTOM", "RIGHT", "TOP"}));
  EXPECT_EQ(profile.integerWithKey("LEFT"), 10);
  EXPECT_EQ(profile.integerWithKey("BOTTOM"), 40);
  EXPECT_EQ(profile.integerWithKey("RIGHT"), 300);
  EXPECT_EQ(profile.integerWithKey("TOP"), 500);

  MERLProfile reader("Dialogs", "KTXCMERL.INI", 0);
  EXPECT_EQ(reader.getDialogPositionSize("serverdialog"), Rectangle({10, 40}, {300, 500}));

  // Stored the wrong way round: normalised on reading.
  reader.setInteger("LEFT", 90, "Swapped");
  reader.setInteger("BOTTOM", 80, "Swapped");
  reader.setInteger("RIGHT", 9, "Swapped");
  reader.setInteger("TOP", 8, "Swapped");
  const Rectangle swapped = reader.getDialogPositionSize("Swapped");
  EXPECT_EQ(swapped.minX(), 9);
  EXPECT_EQ(swapped.minY(), 8);
  EXPECT_EQ(swapped.maxX(), 90);
  EXPECT_EQ(swapped.maxY(), 80);

  // Three of four keys, or no application at all: the empty rectangle.
  reader.setInteger("LEFT", 1, "Partial");
  reader.setInteger("BOTTOM", 2, "Partial");
  reader.setInteger("RIGHT", 3, "Partial");
  EXPECT_TRUE(reader.getDialogPositionSize("Partial").isEmpty());
  EXPECT_TRUE(reader.getDialogPositionSize("Never Saved").isEmpty());
}

TEST(MERLProfile, SaveOfADialogReportsStoreFailures) {
  MERLProfile profile("Dialogs", "KTXCMERL.INI", 0);
  EXPECT_EQ(profile.saveDialogPositionSize(nullptr, Rectangle({1, 2}, {3, 4})), 0);
}

TEST(MERLProfile, SourceTypesFillTheGivenBoxes) {
  MERLProfile profile("Lists", "KTXCMERL.INI", 0);
  merl::ui::ListBox list;
  merl::ui::ComboBox combo;
  list.addAsLast("stale");
  combo.addAsLast("stale");
  EXPECT_EQ(profile._loadSourceTypes(&list, &combo), 0);  // no SOURCE_TYPE_ASSOC
  EXPECT_TRUE(list.items().empty());
  EXPECT_TRUE(combo.items().empty());

  // Existing but without keys still counts.
  profile.setText("X", "", MERLProfile::applSourceTypeAssoc);
  profile.removeKey("X", MERLProfile::applSourceTypeAssoc);
  EXPECT_EQ(profile.loadSourceTypesListBox(&list), 1);
  EXPECT_TRUE(list.items().empty());

  for (const char* type : {"RPGLE", "CLLE", "DSPF"})
    profile.setText(type, "x", MERLProfile::applSourceTypeAssoc);
  EXPECT_EQ(profile.loadSourceTypesComboBox(&combo), 1);
  EXPECT_EQ(combo.items(), (Strings{"RPGLE", "CLLE", "DSPF"}));
  EXPECT_EQ(profile.loadSourceTypesListBox(&list), 1);
  EXPECT_EQ(list.items(), combo.items());
}

TEST(MERLProfile, FilePatternsInHostPartLocalOrder) {
  MERLProfile profile("Patterns", "KTXCMERL.INI", 0);
  merl::ui::ListBox list;
  merl::ui::ComboBox combo;
  EXPECT_EQ(profile._loadFilePatterns(&list, &combo), 0);
  EXPECT_TRUE(list.items().empty());

  profile.setText("src/*.rpgle", "RPGLE", MERLProfile::applLocalPatternAssoc);
  profile.setText("*/QRPGLESRC(*)", "RPGLE", MERLProfile::applOS600PatternAssoc);
  EXPECT_EQ(profile.loadFilePatternsListBox(&list), 0);  // filled, and still 0
  EXPECT_EQ(list.items(), (Strings{"*/QRPGLESRC(*)", "src\\*.rpgle"}));

  profile.setText("*.PJM", "PJM", MERLProfile::applPJMPatternAssoc);
  EXPECT_EQ(profile.loadFilePatternsComboBox(&combo), 0);
  EXPECT_EQ(combo.items(), (Strings{"*/QRPGLESRC(*)", "*.PJM", "src\\*.rpgle"}));
}

}  // namespace
