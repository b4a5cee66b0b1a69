/*
 * Shows the program's modal message dialogs through a replaceable service: a slot built on first
 * use holds the QMessageBox service until a replacement is put in. ShowModal builds the box with
 * VmBuildMessageBox, hands the request's onOpen a way to close it, runs it modally with the
 * ordinary pointer standing, and maps the pressed button back through a property each button
 * carries.
 */
#include "platform/VmDialogService.h"

#include "platform/VmBusyCursor.h"
#include "platform/VmServiceSlot.h"

#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace {

// The two-character line end goes first, or it would become two line feeds: "a\r\nb\rc" becomes
// "a\nb\nc".
QString forDisplay(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

QMessageBox::Icon iconOf(VmDialogIcon icon) {
    switch (icon) {
    case VmDialogIcon::Note:
        return QMessageBox::Information;
    case VmDialogIcon::Question:
        return QMessageBox::Question;
    case VmDialogIcon::Caution:
        return QMessageBox::Warning;
    case VmDialogIcon::Stop:
        return QMessageBox::Critical;
    case VmDialogIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

const char* const kButtonProperty = "vorlDialogButton";

class VmMessageBoxService final : public VmDialogService {
public:
    VmDialogButton ShowModal(const VmDialogRequest& request) override {
        // A message that comes in the middle of work that holds the windows answers the user.
        const VmOrdinaryCursor ordinary;
        const std::unique_ptr<QMessageBox> box = VmBuildMessageBox(request);
        if (request.onOpen)
            request.onOpen([box = QPointer<QMessageBox>(box.get())] {
                if (box)
                    box->done(QDialog::Rejected);
            });
        box->exec();
        return VmPressedButton(*box);
    }
};

// Both are function-local statics, built on the first call and in declaration order, so the
// default service exists before the slot that refers to it.
VmServiceSlot<VmDialogService>& mySlot() {
    static VmMessageBoxService messageBoxes;
    static VmServiceSlot<VmDialogService> slot(messageBoxes);
    return slot;
}

} // namespace

VmDialogService::~VmDialogService() = default;

VmDialogService& VmDialogService::Current() {
    return mySlot().Current();
}

VmDialogService* VmDialogService::Replace(VmDialogService* replacement) {
    return mySlot().Replace(replacement);
}

std::unique_ptr<QMessageBox> VmBuildMessageBox(const VmDialogRequest& request) {
    auto box = std::make_unique<QMessageBox>();
    box->setIcon(iconOf(request.icon));
    // Messages may carry text from outside (addresses, peers' names): never interpret it as markup.
    box->setTextFormat(Qt::PlainText);
    box->setText(forDisplay(request.message));
    if (!request.explanation.isEmpty())
        box->setInformativeText(forDisplay(request.explanation));
    auto add = [&box](const QString& caption, QMessageBox::ButtonRole role, VmDialogButton button) {
        if (caption.isEmpty())
            return static_cast<QPushButton*>(nullptr);
        QPushButton* added = box->addButton(caption, role);
        // VmPressedButton reads this number back to tell which button closed the box.
        added->setProperty(kButtonProperty, static_cast<int>(button));
        return added;
    };
    QPushButton* action = add(request.actionCaption, QMessageBox::AcceptRole, VmDialogButton::Action);
    add(request.alternateCaption, QMessageBox::DestructiveRole, VmDialogButton::Alternate);
    if (QPushButton* cancel = add(request.cancelCaption, QMessageBox::RejectRole, VmDialogButton::Cancel))
        box->setEscapeButton(cancel);
    if (action)
        box->setDefaultButton(action);
    return box;
}

VmDialogButton VmPressedButton(const QMessageBox& box) {
    const QAbstractButton* pressed = box.clickedButton();
    const QVariant button = pressed ? pressed->property(kButtonProperty) : QVariant();
    // A box closed without a press, such as by the onOpen closer, has no clicked button and
    // answers None.
    return button.isValid() ? static_cast<VmDialogButton>(button.toInt()) : VmDialogButton::None;
}
