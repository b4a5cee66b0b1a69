#pragma once
// Small helpers the App's source files share; not part of the App's interface.

#include <QString>

class QWidget;

namespace VmAppDetail {

// Window kinds and the window classes they name.
QString KindClassName(int kind);
bool IsOfKind(QWidget* window, int kind);
void ShowMessage(const QString& text);
QString WithTovrinSuffix(const QString& path);

} // namespace VmAppDetail
