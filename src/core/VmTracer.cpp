/*
 * A function-local static holds the one checkpoint list, created on first use and shared by all
 * three functions.
 */
#include "core/VmTracer.h"

#include <QList>

namespace {
QList<qint32>& myTrace() {
    static QList<qint32> trace;
    return trace;
}
} // namespace

namespace VmTracer {

void InitTracer() {
    myTrace().clear();
    PushTrace(-1);
}

void PushTrace(qint32 checkpoint) {
    myTrace().append(checkpoint);
}

QString GetTrace() {
    QString text;
    for (qint32 checkpoint : myTrace())
        text += u'/' + QString::number(checkpoint);
    return text;
}

} // namespace VmTracer
