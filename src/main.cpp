#include "core/VmTracer.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vorl"));
    VmTracer::InitTracer();
    QWidget window;
    window.setWindowTitle(QStringLiteral("Vorl"));
    window.show();
    return QApplication::exec();
}
