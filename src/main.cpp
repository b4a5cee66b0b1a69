#include "collection_window/VmWorkplaceServices.h"
#include "core/ProfileWindow.h"
#include "core/VmTracer.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vorl"));
    VmTracer::InitTracer();
    VmInstallWorkplaceEditors();
    // Until the collection window exists, the program opens with its system profile.
    ProfileWindow::Instance()->show();
    return QApplication::exec();
}
