#include "VmTestNetDiskHost.h"
#include "netdisk/LoadFromIDiskWindow.h"
#include "netdisk/SaveToIDiskWindow.h"
#include "netdisk/VmWebDAVTools.h"
#include "support/VmApacheDav.h"
#include "support/VmDiskPasswordAnswerer.h"
#include "support/VmMemorySettings.h"
#include "support/VmScriptedDialogs.h"

#include <QDir>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

// The network disk against a real WebDAV server (Apache with mod_dav and Basic authentication on
// 127.0.0.1): listing, saving, opening, a wrong password, a missing account folder, a server that dies
// during an upload, and a window closed during one.
class TestWebDAVServer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void listingShowsEveryName();
    void saveStoresTheDocumentByteForByte();
    void saveWithoutDocumentStoresTheCollection();
    void openGivesAnEqualCollection();
    void openOfANonDocumentKeepsTheCollection();
    void wrongPasswordAndMissingFolder_data();
    void wrongPasswordAndMissingFolder();
    void serverKilledDuringUploadKeepsTheOldDocument();
    void closingDuringUploadWaitsForIt();

private:
    template <typename Window> Window* Open(const QString& account = VmApacheDav::User());
    void Connect(VmNetDiskWindow* window);
    void Save(SaveToIDiskWindow* window, const QString& name);
    QByteArray ServerFile(const QString& name) const;
    QString Folder() const { return VmApacheDav::User() + u"/Vorl"_qs; }
    QStringList Messages() const;
    static QByteArray Noise(qint64 size);

    VmApacheDav myServer;
    VmWebDAVTools* myTools = nullptr;
    std::unique_ptr<VmMemorySettings> mySettings;
    std::unique_ptr<VmScriptedDialogs> myDialogs;
    std::unique_ptr<VmTestNetDiskHost> myHost;
    std::unique_ptr<VmDiskPasswordAnswerer> myPasswords;
    QList<QPointer<QWidget>> myWindows;
    QTemporaryDir myFolder;
};

void TestWebDAVServer::initTestCase() {
    QVERIFY2(myServer.Start(), qPrintable(myServer.Error()));
    myTools = dynamic_cast<VmWebDAVTools*>(&VmDiskTools::Current());
    QVERIFY(myTools);
}

void TestWebDAVServer::init() {
    myTools->Reset();
    QVERIFY(myServer.IsRunning() || myServer.Start());
    QDir(myServer.DocumentRoot() + u'/' + Folder()).removeRecursively();
    QVERIFY(myServer.MakeFolder(Folder()));
    mySettings = std::make_unique<VmMemorySettings>();
    mySettings->SetText(u"Tovrin_iDiskType"_qs, u"1"_qs);
    mySettings->SetText(QString::fromLatin1(VmWebDAV::kMacNewsDiskURLKey),
                        myServer.BaseURL() + u"{account}/"_qs);
    myDialogs = std::make_unique<VmScriptedDialogs>();
    myHost = std::make_unique<VmTestNetDiskHost>();
    myPasswords = std::make_unique<VmDiskPasswordAnswerer>(VmApacheDav::Password());
}

void TestWebDAVServer::cleanup() {
    for (const QPointer<QWidget>& window : std::as_const(myWindows)) {
        delete window.data();
    }
    myWindows.clear();
    myPasswords.reset();
    myHost.reset();
    myDialogs.reset();
    mySettings.reset();
}

template <typename Window> Window* TestWebDAVServer::Open(const QString& account) {
    mySettings->SetText(u"Tovrin_iDiskNameDefault"_qs, account);
    auto* window = new Window;
    myWindows.append(window);
    window->show();
    return window;
}

void TestWebDAVServer::Connect(VmNetDiskWindow* window) {
    QTest::mouseClick(window->findChild<QAbstractButton*>(u"ReloadButton"_qs), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!window->IsOperationRunning(), 20000);
}

void TestWebDAVServer::Save(SaveToIDiskWindow* window, const QString& name) {
    window->findChild<QLineEdit*>(u"SaveAsNameField"_qs)->setText(name);
    QTest::mouseClick(window->findChild<QPushButton*>(u"SaveButton"_qs), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!window->IsOperationRunning(), 30000);
}

QByteArray TestWebDAVServer::ServerFile(const QString& name) const {
    QFile file(myServer.DocumentRoot() + u'/' + Folder() + u'/' + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList TestWebDAVServer::Messages() const {
    QStringList messages;
    for (const VmDialogRequest& request : myDialogs->Shown()) {
        messages.append(request.message);
    }
    return messages;
}

QByteArray TestWebDAVServer::Noise(qint64 size) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

void TestWebDAVServer::listingShowsEveryName() {
    const QStringList names{u"My URLs, old.tvr"_qs, u"Ünïcødé straße.tvr"_qs, u"plain.tvr"_qs,
                            u"100% sure.tvr"_qs};
    for (const QString& name : names) {
        QVERIFY(myServer.WriteFile(Folder() + u'/' + name, "x"));
    }
    QVERIFY(myServer.WriteFile(Folder() + u"/.hidden"_qs, "x"));
    auto* window = Open<LoadFromIDiskWindow>();
    Connect(window);
    QStringList shown;
    auto* list = window->findChild<QTreeWidget*>(u"IDiskListBox"_qs);
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
        shown.append(list->topLevelItem(row)->text(0));
    }
    shown.sort();
    QStringList expected = names;
    expected.sort();
    QCOMPARE(shown, expected);
    QVERIFY(Messages().isEmpty());
    QCOMPARE(myPasswords->Asked(), 1);
    // The password is kept for the run: the next listing asks nothing.
    Connect(window);
    QCOMPARE(myPasswords->Asked(), 1);
    QCOMPARE(window->Driver().GetState(), 0);
    QCOMPARE(myHost->myLog.count(u"Mounted WebDav: alice"_qs), 2);
}

void TestWebDAVServer::saveStoresTheDocumentByteForByte() {
    myHost->myStore->AppendUrl(u"https://example.org/ä?q=1&r=2"_qs);
    const QString path = myFolder.filePath(u"current.tvr"_qs);
    QVERIFY(myHost->myStore->SaveToFile(QFileInfo(path), true));
    myHost->myDocument = QFileInfo(path);
    QVERIFY(myServer.WriteFile(Folder() + u"/Mine, new.tvr"_qs, "old"));
    auto* window = Open<SaveToIDiskWindow>();
    Save(window, u"Mine, new"_qs);
    QFile local(path);
    QVERIFY(local.open(QIODevice::ReadOnly));
    QCOMPARE(ServerFile(u"Mine, new.tvr"_qs), local.readAll());
    QVERIFY(Messages().isEmpty());
    // The refreshed listing shows it; no upload leftovers.
    auto* list = window->findChild<QTreeWidget*>(u"IDiskListBox"_qs);
    QCOMPARE(list->topLevelItemCount(), 1);
    QCOMPARE(QDir(myServer.DocumentRoot() + u'/' + Folder()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

void TestWebDAVServer::saveWithoutDocumentStoresTheCollection() {
    for (int i = 0; i < 500; ++i) {
        myHost->myStore->AppendUrl(u"https://example.org/page"_qs + QString::number(i));
    }
    auto* window = Open<SaveToIDiskWindow>();
    Save(window, u"Fresh"_qs);
    const QString copy = myFolder.filePath(u"copy.tvr"_qs);
    QFile file(copy);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(ServerFile(u"Fresh.tvr"_qs));
    file.close();
    VmUrlManager read;
    QVERIFY(read.LoadFromFile(QFileInfo(copy)));
    QCOMPARE(read.GetNrOfURLs(), myHost->myStore->GetNrOfURLs());
    QCOMPARE(read.GetUrlUsingIndex(499)->GetProperty(u"1"_qs), u"https://example.org/page499"_qs);
    QVERIFY(!myHost->myStore->IsDirty());
}

void TestWebDAVServer::openGivesAnEqualCollection() {
    VmUrlManager original(true);
    for (int i = 0; i < 300; ++i) {
        original.AppendUrl(u"https://example.org/ü/"_qs + QString::number(i));
    }
    const QString path = myFolder.filePath(u"remote.tvr"_qs);
    QVERIFY(original.SaveToFile(QFileInfo(path), true));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(myServer.WriteFile(Folder() + u"/Remote one.tvr"_qs, file.readAll()));
    auto* window = Open<LoadFromIDiskWindow>();
    Connect(window);
    auto* list = window->findChild<QTreeWidget*>(u"IDiskListBox"_qs);
    QCOMPARE(list->topLevelItemCount(), 1);
    list->setCurrentItem(list->topLevelItem(0));
    QTest::mouseClick(window->findChild<QPushButton*>(u"OpenButton"_qs), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!window->IsOperationRunning(), 20000);
    QCOMPARE(myHost->myReplacements, 1);
    QCOMPARE(myHost->myStore->GetNrOfURLs(), original.GetNrOfURLs());
    QCOMPARE(myHost->myStore->GetNrOfCategories(), original.GetNrOfCategories());
    for (int i = 0; i <= original.GetNrOfURLs(); ++i) {
        QCOMPARE(myHost->myStore->GetUrlUsingIndex(i)->GetProperty(u"1"_qs),
                 original.GetUrlUsingIndex(i)->GetProperty(u"1"_qs));
    }
    QVERIFY(Messages().isEmpty());
}

void TestWebDAVServer::openOfANonDocumentKeepsTheCollection() {
    myHost->myStore->AppendUrl(u"https://kept.example/"_qs);
    QVERIFY(myServer.WriteFile(Folder() + u"/junk.tvr"_qs, "<html>not a collection</html>"));
    auto* window = Open<LoadFromIDiskWindow>();
    Connect(window);
    auto* list = window->findChild<QTreeWidget*>(u"IDiskListBox"_qs);
    list->setCurrentItem(list->topLevelItem(0));
    QTest::mouseClick(window->findChild<QPushButton*>(u"OpenButton"_qs), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!window->IsOperationRunning(), 20000);
    QCOMPARE(myHost->myReplacements, 0);
    QCOMPARE(myHost->myStore->GetNrOfURLs(), 0);
    QVERIFY(myHost->myStore->GetUrlUsingURL(u"https://kept.example/"_qs));
    QCOMPARE(window->Driver().GetState(), 0);
}

void TestWebDAVServer::wrongPasswordAndMissingFolder_data() {
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("password");
    QTest::newRow("wrong password") << VmApacheDav::User() << u"wrong"_qs;
    QTest::newRow("no such account folder") << u"bob"_qs << VmApacheDav::Password();
}

void TestWebDAVServer::wrongPasswordAndMissingFolder() {
    QFETCH(QString, account);
    QFETCH(QString, password);
    myPasswords->SetPassword(password);
    auto* window = Open<LoadFromIDiskWindow>(account);
    Connect(window);
    QCOMPARE(Messages(), (QStringList{VmWebDAV::MountProblemText(u"MO"_qs, 1),
                                      VmWebDAV::GeneralProblemText(u"UM"_qs, 1)}));
    QCOMPARE(window->findChild<QTreeWidget*>(u"IDiskListBox"_qs)->topLevelItemCount(), 0);
    QCOMPARE(window->Driver().GetState(), 0);
    QVERIFY(!myTools->IsDirectory(u"/Volumes/VorlDisk/"_qs));
    if (account == VmApacheDav::User()) {
        // A refused password is not kept: the next attempt asks again, and the right one works.
        myPasswords->SetPassword(VmApacheDav::Password());
        const int asked = myPasswords->Asked();
        Connect(window);
        QCOMPARE(myPasswords->Asked(), asked + 1);
        QCOMPARE(window->Driver().GetState(), 0);
        QCOMPARE(Messages().size(), 2);
    }
}

void TestWebDAVServer::serverKilledDuringUploadKeepsTheOldDocument() {
    QVERIFY(myServer.WriteFile(Folder() + u"/Big.tvr"_qs, "the old document"));
    const QString path = myFolder.filePath(u"big.tvr"_qs);
    QFile big(path);
    QVERIFY(big.open(QIODevice::WriteOnly));
    for (int i = 0; i < 16; ++i) {
        big.write(Noise(8 * 1024 * 1024));
    }
    big.close();
    myHost->myDocument = QFileInfo(path);
    auto* window = Open<SaveToIDiskWindow>();
    // Mount once, so the password is known and the upload starts without a dialog.
    Connect(window);
    window->findChild<QLineEdit*>(u"SaveAsNameField"_qs)->setText(u"Big.tvr"_qs);
    const QDir folder(myServer.DocumentRoot() + u'/' + Folder());
    QTest::mouseClick(window->findChild<QPushButton*>(u"SaveButton"_qs), Qt::LeftButton);
    // The server dies once part of the upload has arrived.
    QTRY_VERIFY_WITH_TIMEOUT(
        folder.entryList(QDir::Files | QDir::Hidden).size() > 1 || !window->IsOperationRunning(), 20000);
    QVERIFY(window->IsOperationRunning());
    myServer.Kill();
    QTRY_VERIFY_WITH_TIMEOUT(!window->IsOperationRunning(), 60000);
    QCOMPARE(ServerFile(u"Big.tvr"_qs), QByteArray("the old document"));
    QCOMPARE(Messages(),
             (QStringList{VmWebDAV::GeneralProblemText(u"CPT"_qs, 1), SaveToIDiskWindow::CopyFailedText()}));
    QCOMPARE(window->Driver().GetState(), 0);
    QVERIFY(myServer.Start());
    mySettings->SetText(QString::fromLatin1(VmWebDAV::kMacNewsDiskURLKey),
                        myServer.BaseURL() + u"{account}/"_qs);
}

void TestWebDAVServer::closingDuringUploadWaitsForIt() {
    const QString path = myFolder.filePath(u"big.tvr"_qs);
    QFile big(path);
    QVERIFY(big.open(QIODevice::WriteOnly));
    const QByteArray content = Noise(48 * 1024 * 1024);
    big.write(content);
    big.close();
    myHost->myDocument = QFileInfo(path);
    QPointer<SaveToIDiskWindow> window = Open<SaveToIDiskWindow>();
    Connect(window);
    window->findChild<QLineEdit*>(u"SaveAsNameField"_qs)->setText(u"Big.tvr"_qs);
    QTest::mouseClick(window->findChild<QPushButton*>(u"SaveButton"_qs), Qt::LeftButton);
    QVERIFY(window->IsOperationRunning());
    window->close();
    QVERIFY(window);
    QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), 60000);
    QCOMPARE(ServerFile(u"Big.tvr"_qs).size(), content.size());
    QVERIFY(ServerFile(u"Big.tvr"_qs) == content);
    QVERIFY(!myTools->IsDirectory(u"/Volumes/VorlDisk/"_qs));
}

QTEST_MAIN(TestWebDAVServer)
#include "TestWebDAVServer.moc"
