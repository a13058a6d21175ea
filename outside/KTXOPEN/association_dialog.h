#pragma once
// The base of the dialogs that edit association tables of the settings store: a list of the
// tables' keys, a key and a value field (and, for more than one table, the table a new key goes
// into), Set and Remove. Edits are kept until OK writes them all in one go; Cancel drops them.
// OK also sets the key and value that the fields hold when both are filled, so that a modal user
// may add an entry by filling the fields and answering OK.
//
// Threads: see ModalDialog.

#include <optional>
#include <string>
#include <vector>

#include "outside/KTXOPEN/modal_dialog.h"

namespace merl::ktxopen {

// One table the dialog edits. A table whose keys are shown with '\' for '/' stores them with '/'.
struct AssociationTable {
  const char* application;
  const char* shownName;
  bool backslashShown = false;
};

class KTXOPEN_API AssociationDialog : public ModalDialog {
 public:
  static constexpr ui::ControlId kList = 301;
  static constexpr ui::ControlId kKey = 302;
  static constexpr ui::ControlId kValue = 303;
  static constexpr ui::ControlId kTable = 304;
  static constexpr ui::ControlId kSet = 305;
  static constexpr ui::ControlId kRemove = 306;

  ~AssociationDialog() override;

 protected:
  struct Texts {
    const char* title;
    const char* keyLabel;
    const char* valueLabel;
  };
  // `keys` are listed as given; `values` are offered in the value field's list; the last table is
  // the one a new key goes into unless the user picks another.
  AssociationDialog(ui::Handle owner, unsigned long resourceId, const Texts& texts,
                    std::vector<AssociationTable> tables, std::vector<std::string> keys,
                    std::vector<std::string> values);

  bool command(ui::FrameWindow& window, ui::ControlId id) override;
  void selectionChanged(ui::FrameWindow& window, ui::ControlId id) override;
  void takeAnswers(const ui::FrameWindow& window, int windowResult) override;
  void accepted() override;

 private:
  struct Edit {
    std::size_t table;
    std::string key;  // as shown
    std::string value;
    bool remove;
  };
  struct Found {
    std::size_t table;
    std::string value;
  };
  // The table that holds the key as shown, with its value: the latest edit first, then the
  // store; none when no table holds it.
  std::optional<Found> find(const std::string& key) const;
  // The edit that sets the key and value the fields hold; none unless both are filled.
  std::optional<Edit> fieldEdit(const ui::FrameWindow& window) const;
  std::string storedKey(std::size_t table, const std::string& key) const;
  void set(ui::FrameWindow& window);
  void remove(ui::FrameWindow& window);

  std::vector<AssociationTable> tables_;
  std::vector<Edit> edits_;
};

}  // namespace merl::ktxopen
