#include "platform/VmDialogService.h"

#include "platform/VmServiceSlot.h"

#include <QMessageBox>
#include <QPushButton>

namespace {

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

class VmMessageBoxService final : public VmDialogService {
public:
    VmDialogButton ShowModal(const VmDialogRequest& request) override {
        QMessageBox box;
        box.setIcon(iconOf(request.icon));
        // Messages may carry text from outside (addresses, peers' names): never interpret it as markup.
        box.setTextFormat(Qt::PlainText);
        box.setText(forDisplay(request.message));
        if (!request.explanation.isEmpty())
            box.setInformativeText(forDisplay(request.explanation));
        QPushButton* action = nullptr;
        QPushButton* alternate = nullptr;
        QPushButton* cancel = nullptr;
        if (!request.actionCaption.isEmpty())
            action = box.addButton(request.actionCaption, QMessageBox::AcceptRole);
        if (!request.alternateCaption.isEmpty())
            alternate = box.addButton(request.alternateCaption, QMessageBox::DestructiveRole);
        if (!request.cancelCaption.isEmpty()) {
            cancel = box.addButton(request.cancelCaption, QMessageBox::RejectRole);
            box.setEscapeButton(cancel);
        }
        if (action)
            box.setDefaultButton(action);
        box.exec();
        QAbstractButton* pressed = box.clickedButton();
        if (pressed && pressed == action)
            return VmDialogButton::Action;
        if (pressed && pressed == alternate)
            return VmDialogButton::Alternate;
        if (pressed && pressed == cancel)
            return VmDialogButton::Cancel;
        return VmDialogButton::None;
    }
};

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
