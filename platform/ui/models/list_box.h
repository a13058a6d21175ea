#pragma once
// A list box or combination box as a model: an ordered list of text items. Window back ends
// show it; tests read it.

#include <string>
#include <vector>

namespace merl::ui {

class ListBox {
 public:
  virtual ~ListBox() = default;
  virtual void removeAll() { items_.clear(); }
  virtual void addAsLast(std::string text) { items_.push_back(std::move(text)); }
  const std::vector<std::string>& items() const { return items_; }

 private:
  std::vector<std::string> items_;
};

// A combination box holds its list the same way; its entry field is not modelled.
class ComboBox : public ListBox {};

}  // namespace merl::ui
