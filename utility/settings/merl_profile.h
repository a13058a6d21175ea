#pragma once
// The system's settings store as every program and library opens it: one object per use,
// constructed, used and destroyed at once. The root profile is
// "NVK\BRTK Client Server for ZR/600"; a sub-name opens the sub-profile "<root>\<sub-name>".
// All operations of the named profile (values, applications, cursors) are inherited; this class
// adds dialog positions, the file-type association tables of the sub-profile
// "Application settings" (their upkeep and look-ups) and the filling of list and combination
// boxes from them. Store failures are thrown as merl::ProfileError (an IException).

#include <string>

#include "platform/profile/named_profile.h"
#include "platform/ui/models/list_box.h"
#include "platform/ui/models/rectangle.h"
#include "utility/ktxutlpp_api.h"

class KTXUTLPP_API MERLProfile : public merl::NamedProfile {
 public:
  static const char* const keyLeft;
  static const char* const keyRight;
  static const char* const keyTop;
  static const char* const keyBottom;
  static const char* const applSourceTypeAssoc;
  static const char* const applLocalPatternAssoc;
  static const char* const applOS600PatternAssoc;
  static const char* const applPJMPatternAssoc;

  // subName null or empty: the root profile. fileName is accepted and not used (callers pass
  // "KTXCMERL.INI"). Opening the sub-profile "Application settings" (exactly so spelt) keeps
  // its association tables up to date: a store without any of the four tables is seeded with
  // the defaults (forceDefaults nonzero: always, replacing what is there), and the additions
  // of level V3R2M1 are written once; the level is the setting ASSOCIATIONS (UtilGetEnv).
  MERLProfile(const char* subName, const char* fileName, const int& forceDefaults);
  ~MERLProfile() override;

  // The profile name for a sub-name; fileName is ignored.
  std::string getFileName(const char* subName, const char* fileName) const;

  // Stores the rectangle as the integer keys LEFT, BOTTOM, RIGHT, TOP (smaller x, smaller y,
  // larger x, larger y) of the application named dialog, which becomes the default
  // application. 1 written, 0 when the store failed.
  int saveDialogPositionSize(const char* dialog, const merl::ui::Rectangle& rectangle);
  // The saved rectangle (normalised), or the empty rectangle unless all four keys exist.
  merl::ui::Rectangle getDialogPositionSize(const char* dialog);

  int loadSourceTypesListBox(merl::ui::ListBox* box);
  int loadSourceTypesComboBox(merl::ui::ComboBox* box);
  int loadFilePatternsListBox(merl::ui::ListBox* box);
  int loadFilePatternsComboBox(merl::ui::ComboBox* box);
  // Empties each given box and adds the source types (the keys of SOURCE_TYPE_ASSOC); 1, or 0
  // when that application does not exist.
  int _loadSourceTypes(merl::ui::ListBox* list, merl::ui::ComboBox* combo);
  // Empties each given box and adds the host, part and local file patterns (local ones with '/'
  // shown as '\'); always 0.
  int _loadFilePatterns(merl::ui::ListBox* list, merl::ui::ComboBox* combo);

  // Replaces the four association tables with the built-in ones (in one transaction: a failure
  // leaves the old tables) and sets the level V3R2M0. 1 done; 0 when a store failure stopped
  // it. Never throws.
  int createDefaultAssociations();

  // The source type of a name, from the table its form selects, or empty. The name is
  // upper-cased for the look-up and a leading "<...>" removed. Then, the first form that fits
  // decides: four levels separated by '/' (not starting with '/') are a project-manager part
  // (PJM_PATTERN_ASSOC); LIB/FILE(MEMBER) (not starting with '/') is a host member, and so is a
  // path of the host's library file system (\QSYS.LIB\LIB.LIB\FILE.FILE\MBR.MBR, '/' or '\'
  // separating), taken as LIB/FILE(MBR), both in OS600_PATTERN_ASSOC; anything else, other
  // absolute Linux paths included, is a workstation file (LOCAL_PATTERN_ASSOC, whose patterns
  // take '/' and '\' alike). The first pattern in store order that matches the whole name wins
  // (letters compared without regard to case); there is no fall-back to another table.
  std::string getSourceTypeForFilePattern(const std::string& name);
  // The language profile of a source type (case ignored), or empty.
  std::string getLangProfileForSourceType(const std::string& sourceType);
  // Every source type, blanks at both ends removed, each followed by one NUL; empty when there
  // are none.
  std::string getSourceTypesFromProfile();

 private:
  void keepAssociationsUpToDate(int forceDefaults);
};

// The name upper-cased outside double quotes: a piece from an odd-numbered quote (first, third,
// ...) up to the next quote keeps its case; the rest, and the text after an unmatched last
// quote, is upper-cased (ASCII letters).
KTXUTLPP_API std::string upperCaseFileName(const std::string& name);
