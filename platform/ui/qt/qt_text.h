#pragma once
// Texts between the model (the workstation code page) and Qt (Unicode).

#include <QString>
#include <string>

namespace merl::ui::qt {

QString fromAnsi(const std::string& text);
// Characters the code page lacks become '?'.
std::string toAnsi(const QString& text);

}  // namespace merl::ui::qt
