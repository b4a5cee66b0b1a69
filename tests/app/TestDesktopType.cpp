#include "model/VmUrlManager.h"
#include "support/VmTestPrograms.h"

#include <QFileSystemModel>
#include <QMimeDatabase>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Run by installed-desktop: whether a collection document this program wrote is known for what it is, as
// the file dialogs show it in their "Type" column (VORL_EXPECT_COLLECTION_TYPE 1), or taken for something
// else (0).
class TestDesktopType : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void collectionDocumentsAreKnown() {
        const bool known = qEnvironmentVariableIntValue("VORL_EXPECT_COLLECTION_TYPE") != 0;
        QTemporaryDir folder;
        const QString path = folder.filePath(u"MyURLs.tvr"_s);
        VmUrlManager collection;
        collection.AppendUrl(u"http://one.example/"_s);
        QVERIFY(collection.SaveToFile(QFileInfo(path), true));

        QCOMPARE(QMimeDatabase().mimeTypeForFile(path).name() == u"application/Tovrin", known);
        QFileSystemModel model;
        model.setRootPath(folder.path());
        QTRY_VERIFY(model.index(path).isValid());
        const QString type = model.type(model.index(path));
        QVERIFY2((type == u"Vorl URL collection") == known, qPrintable(type));
    }
};

VORL_TEST_MAIN(TestDesktopType)
#include "TestDesktopType.moc"
