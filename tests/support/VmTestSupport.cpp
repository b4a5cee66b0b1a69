#include "VmTestSupport.h"

#include "model/VmUrlManager.h"

#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRandomGenerator>

namespace VmTestSupport {
QString SourceDir() {
    return QProcessEnvironment::systemEnvironment().value(QStringLiteral("VORL_TEST_SOURCE_DIR"));
}

QByteArray SavedDocument(const QString& path, const QStringList& urls) {
    VmUrlManager store(false);
    for (const QString& url : urls)
        store.AppendUrl(url);
    if (!store.SaveToFile(QFileInfo(path), true))
        return {};
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray Noise(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}
} // namespace VmTestSupport
