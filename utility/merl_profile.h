#pragma once
// The system's settings store as every program and library opens it: one object per use,
// constructed, used and destroyed at once. The root profile is
// "NVK\BRTK Client Server for ZR/600"; a sub-name opens the sub-profile "<root>\<sub-name>".
// All operations of the named profile (values, applications, cursors) are inherited; this class
// adds dialog positions and the filling of list and combination boxes from the file-type
// association tables. Store failures are thrown as merl::ProfileError (an IException).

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
  // "KTXCMERL.INI"). forceDefaults matters only to the sub-profile "Application settings".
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
};
