#pragma once

#include <QString>

// The plain modal message box with one OK button that the model's own reports use.
void VmShowMessageBox(const QString& message);
