#pragma once

#include <QString>

namespace vy {

// Loads Qt's own texts (the file dialogs' buttons and labels) in `locale`,
// e.g. "zh_CN", from Qt's translations folder. False, and logged once, when
// they are not installed: Qt's windows then speak English.
bool InstallQtTranslations(const QString& locale);

} // namespace vy
