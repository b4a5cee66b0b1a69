/*
 * Checks that the tracer starts from the single entry -1 and appends each pushed number after a
 * slash, negatives included, and that initialising it again drops every pushed entry.
 */
#include "core/VmTracer.h"
#include "support/VmTestPrograms.h"

#include <QTest>

class TestVmTracer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void traceText();
};

void TestVmTracer::traceText() {
    VmTracer::InitTracer();
    QCOMPARE(VmTracer::GetTrace(), QStringLiteral("/-1"));
    VmTracer::PushTrace(42);
    VmTracer::PushTrace(-7);
    QCOMPARE(VmTracer::GetTrace(), QStringLiteral("/-1/42/-7"));
    VmTracer::InitTracer();
    QCOMPARE(VmTracer::GetTrace(), QStringLiteral("/-1"));
}

VORL_TEST_GUILESS_MAIN(TestVmTracer)
#include "TestVmTracer.moc"
