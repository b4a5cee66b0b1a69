/*
 * Tests VmLogManager, which keeps shared VmLogMessage entries in order while enabled, and the
 * properties of VmLogMessage. init builds a fresh system log capture, scripted dialogs and
 * terminator recorder for each test, and cleanup releases them in reverse order. The refusal cases
 * check that each misuse logs one line, shows one dialog and asks for one immediate end, while the
 * stored entries stay as they were. Indices start at 0, and -1 means no entries.
 */
#include "core/VmLogManager.h"

#include "support/VmPlatformRecorders.h"
#include "support/VmScriptedDialogs.h"
#include "support/VmTestPrograms.h"

#include <QTest>

class TestVmLogManager : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void recordsOnlyWhileEnabled();
    void entryFromText();
    void readByIndex();
    void duplicatesAndDeletion();
    void refusals_data();
    void refusals();
    void reInitKeepsSwitch();
    void creationTimeRoundTrip();

private:
    std::unique_ptr<VmSystemLogCapture> myLog;
    std::unique_ptr<VmScriptedDialogs> myDialogs;
    std::unique_ptr<VmTerminatorRecorder> myTerminator;
};

void TestVmLogManager::init() {
    myLog = std::make_unique<VmSystemLogCapture>();
    myDialogs = std::make_unique<VmScriptedDialogs>();
    myTerminator = std::make_unique<VmTerminatorRecorder>();
}

void TestVmLogManager::cleanup() {
    myTerminator.reset();
    myDialogs.reset();
    myLog.reset();
}

void TestVmLogManager::recordsOnlyWhileEnabled() {
    VmLogManager manager;
    QVERIFY(!manager.IsEnabled());
    manager.AddLogMessage(QStringLiteral("Mounted WebDav: kim"));
    manager.AddLogMessage(std::make_shared<VmLogMessage>(QStringLiteral("entry")));
    // While disabled both adds are dropped. With one entry GetLogMessageCount gives 0, the same as
    // the last index, as the later checks show.
    QCOMPARE(manager.GetLastLogMessageIndex(), -1);
    QCOMPARE(manager.GetLogMessageCount(), -1);
    manager.SetEnabled(true);
    QCOMPARE(manager.GetLastLogMessageIndex(), -1); // earlier messages do not come back
    manager.AddLogMessage(QStringLiteral("Saved to WebDAV <a.tvr>"));
    QCOMPARE(manager.GetLastLogMessageIndex(), 0);
    QCOMPARE(manager.GetLogMessageCount(), 0);
    manager.SetEnabled(false);
    manager.AddLogMessage(QStringLiteral("ignored"));
    QCOMPARE(manager.GetLastLogMessageIndex(), 0);
    // Holding checks write nothing to the system log.
    QVERIFY(myLog->Lines().isEmpty());
}

void TestVmLogManager::entryFromText() {
    VmLogManager manager;
    manager.SetEnabled(true);
    // Start of the span the creation time must fall in, moved back a millisecond as margin.
    const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-1);
    manager.AddLogMessage(QStringLiteral("Unmoumted WebDav"));
    const VmLogEntry entry = manager.GetMessageByIndex(0);
    QVERIFY(entry);
    QCOMPARE(entry->GetProperty(VmLogMessage::kMessage).toString(), QStringLiteral("Unmoumted WebDav"));
    // A message made from text alone gets severity 1 and source "Local"; a default-built
    // VmLogMessage also has severity 1, with an empty message.
    QCOMPARE(entry->GetProperty(VmLogMessage::kSeverity).toInt(), 1);
    QCOMPARE(entry->GetProperty(VmLogMessage::kSource).toString(), QStringLiteral("Local"));
    const QDateTime created =
        VmLogMessage::FromSecondsText(entry->GetProperty(VmLogMessage::kCreated).toString());
    QVERIFY(created >= before && created <= QDateTime::currentDateTimeUtc());
    // 4 is not one of the properties, so asking for it gives an invalid QVariant.
    QVERIFY(!entry->HasProperty(4));
    QVERIFY(!entry->GetProperty(4).isValid());
    const VmLogMessage empty;
    QCOMPARE(empty.GetProperty(VmLogMessage::kMessage).toString(), QString());
    QCOMPARE(empty.GetProperty(VmLogMessage::kSeverity).toInt(), 1);
}

void TestVmLogManager::readByIndex() {
    VmLogManager manager;
    manager.SetEnabled(true);
    // Built with severity 7 and source "Net", unlike the text-only entry that follows.
    manager.AddLogMessage(std::make_shared<VmLogMessage>(7, QStringLiteral("first"), QStringLiteral("Net")));
    manager.AddLogMessage(QStringLiteral("second"));
    QCOMPARE(manager.GetMessageByIndex(1)->GetProperty(VmLogMessage::kMessage).toString(),
             QStringLiteral("second"));
    // An index one past the last gives null.
    QCOMPARE(manager.GetMessageByIndex(2), nullptr);
    // Asking with severity 3 at index 0 returns the same entry as plain index 0, though that entry
    // has severity 7.
    QCOMPARE(manager.GetMessageUsingSeverityByIndex(0, 3), manager.GetMessageByIndex(0));
    QCOMPARE(manager.GetMessageUsingSeverityByIndex(5, 1), nullptr);
}

void TestVmLogManager::duplicatesAndDeletion() {
    VmLogManager manager;
    manager.SetEnabled(true);
    const auto twice = std::make_shared<VmLogMessage>(QStringLiteral("twice"));
    const auto other = std::make_shared<VmLogMessage>(QStringLiteral("other"));
    manager.AddLogMessage(twice);
    manager.AddLogMessage(other);
    // The same pointer added twice counts as two entries, so the last index is 2.
    manager.AddLogMessage(twice);
    QCOMPARE(manager.GetLastLogMessageIndex(), 2);
    manager.SetEnabled(false); // deletion works with the switch off
    // Only the first occurrence is removed: twice, other, twice becomes other, twice.
    manager.DeleteLogMessage(twice);
    QCOMPARE(manager.Entries(), (QList<VmLogEntry>{other, twice}));
    QVERIFY(myTerminator->EndNowCodes().isEmpty());
}

void TestVmLogManager::refusals_data() {
    QTest::addColumn<int>("misuse");
    QTest::addColumn<QString>("text");
    // misuse selects the branch of the switch in refusals.
    QTest::newRow("negative index") << 0 << QStringLiteral("VmLogManager: Index low");
    QTest::newRow("negative index, severity") << 1 << QStringLiteral("VmLogManager: Index low");
    QTest::newRow("missing entry") << 2 << QStringLiteral("VmLogManager: NIL log message");
    QTest::newRow("delete nothing") << 3 << QStringLiteral("VmLogManager: nil to delete");
    QTest::newRow("delete stranger") << 4 << QStringLiteral("VmLogManager: Can't remove non-existent LM");
}

void TestVmLogManager::refusals() {
    QFETCH(int, misuse);
    QFETCH(QString, text);
    VmLogManager manager;
    manager.SetEnabled(true);
    manager.AddLogMessage(QStringLiteral("kept"));
    switch (misuse) {
    case 0:
        QCOMPARE(manager.GetMessageByIndex(-1), nullptr);
        break;
    case 1:
        QCOMPARE(manager.GetMessageUsingSeverityByIndex(-1, 1), nullptr);
        break;
    case 2:
        manager.AddLogMessage(VmLogEntry());
        break;
    case 3:
        manager.DeleteLogMessage(VmLogEntry());
        break;
    case 4:
        manager.DeleteLogMessage(std::make_shared<VmLogMessage>(QStringLiteral("kept")));
        break;
    }
    // Each refusal logs its text with a prefix, shows it in one dialog followed by a request to
    // report it, and asks for one immediate end.
    QCOMPARE(myLog->Texts(), QStringList{u"Vorl - " + text});
    QCOMPARE(myDialogs->Shown().size(), 1);
    QCOMPARE(myDialogs->Shown().first().message, text + u"\n\nPlease report an error to Velmorat!");
    QCOMPARE(myTerminator->EndNowCodes().size(), 1);
    // The last index stays 0 in every case. Deleting a new entry with the same text is refused, so
    // entries are matched by pointer, not by text.
    QCOMPARE(manager.GetLastLogMessageIndex(), 0);
}

void TestVmLogManager::reInitKeepsSwitch() {
    VmLogManager manager;
    manager.SetEnabled(true);
    manager.AddLogMessage(QStringLiteral("a"));
    // Empties the entries but leaves the switch on.
    manager.ReInit();
    QCOMPARE(manager.GetLastLogMessageIndex(), -1);
    QVERIFY(manager.IsEnabled());
}

void TestVmLogManager::creationTimeRoundTrip() {
    // A fixed instant with 123 milliseconds in it.
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(1'765'540'000'123, Qt::UTC);
    const VmLogMessage entry(3, QStringLiteral("m"), QStringLiteral("s"), time);
    // The creation property is seconds since the epoch with three decimals, so 1765540000123 ms
    // becomes "1765540000.123" and parses back to the same instant; text that is no number gives
    // an invalid QDateTime.
    QCOMPARE(entry.GetProperty(VmLogMessage::kCreated).toString(), QStringLiteral("1765540000.123"));
    QCOMPARE(VmLogMessage::FromSecondsText(QStringLiteral("1765540000.123")), time);
    QVERIFY(!VmLogMessage::FromSecondsText(QStringLiteral("soon")).isValid());
}

VORL_TEST_GUILESS_MAIN(TestVmLogManager)
#include "TestVmLogManager.moc"
