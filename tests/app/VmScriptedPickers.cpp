/*
 * Construction installs this object through VmFileDialogs::Replace and keeps what that returned,
 * and destruction puts it back. Each picker call appends a Request with its kind and arguments,
 * then takes the next scripted answer.
 */
#include "VmScriptedPickers.h"

VmScriptedPickers::VmScriptedPickers()
    : myPrevious(VmFileDialogs::Replace(this)) {}

VmScriptedPickers::~VmScriptedPickers() {
    VmFileDialogs::Replace(myPrevious);
}

std::optional<QString> VmScriptedPickers::NextFile() {
    // Open, save and folder pickers share this one queue, so answers are used in call order; an
    // empty queue gives nullopt, which reads as Cancel.
    return myFiles.isEmpty() ? std::nullopt : myFiles.takeFirst();
}

std::optional<QString> VmScriptedPickers::OpenFile(QWidget*, const QString& filter, const QString& folder) {
    myRequests.append({QStringLiteral("open"), QString(), filter, QString(), folder});
    return NextFile();
}

std::optional<QString> VmScriptedPickers::SaveFile(QWidget*, const QString& proposedName,
                                                   const QString& filter) {
    myRequests.append({QStringLiteral("save"), proposedName, filter, QString(), QString()});
    return NextFile();
}

std::optional<QString> VmScriptedPickers::Folder(QWidget*, const QString& prompt) {
    myRequests.append({QStringLiteral("folder"), QString(), QString(), prompt, QString()});
    return NextFile();
}

std::optional<QColor> VmScriptedPickers::Color(QWidget*, const QColor&, const QString& prompt) {
    myRequests.append({QStringLiteral("color"), QString(), QString(), prompt, QString()});
    return myColors.isEmpty() ? std::nullopt : myColors.takeFirst();
}
