#include "platform/ui/qt/qt_menu.h"

#include <QAction>
#include <QMenu>
#include <QVariant>

#include "platform/ui/qt/qt_text.h"

namespace merl::ui::qt {

void fillMenu(QWidget* target, const Menu& model, const std::function<void(unsigned long)>& chosen,
              const std::function<void(QMenu*)>& submenuMade) {
  for (const Menu::Item& item : model.items()) {
    const unsigned long id = item.id;
    QAction* action = nullptr;
    if (item.kind == Menu::Item::Kind::kSeparator) {
      action = new QAction(target);
      action->setSeparator(true);
    } else if (item.kind == Menu::Item::Kind::kSubmenu) {
      auto* submenu = new QMenu(fromAnsi(item.text), target);
      if (submenuMade) submenuMade(submenu);
      fillMenu(submenu, *item.submenu, chosen, submenuMade);
      action = submenu->menuAction();
    } else {
      action = new QAction(fromAnsi(item.text), target);
      QObject::connect(action, &QAction::triggered, action, [chosen, id] { chosen(id); });
    }
    action->setData(QVariant::fromValue<qulonglong>(id));
    action->setEnabled(item.enabled);
    target->addAction(action);
  }
}

}  // namespace merl::ui::qt
