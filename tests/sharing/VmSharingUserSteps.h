#pragma once

#include "app/App.h"
#include "app/PrefsWindow.h"
#include "app/VmAppSharing.h"
#include "collection_window/VmWorkplace.h"
#include "collection_window/WorkplaceWindow.h"
#include "widgets/MenuBar1.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

// What a user of the application does with sharing, as the tests of the application with a peer do it.
namespace VmSharingUserSteps {

// The program starts: its collection window and sharing, then its start-up; true once that has run.
inline bool StartTheProgram() {
    App* app = App::Instance();
    app->SetWorkplaceFactory([] { return new WorkplaceWindow; });
    VmAppSharing::Install(*app);
    app->MakeDefaultView();
    QSignalSpy opened(app, &App::Opened);
    app->Start();
    return opened.wait(5000) && app->GetSharingManager();
}

// File > Local Network > Sharing Properties..., the name typed over the old one, Save.
inline void NameTheShare(const QString& text) {
    MenuBar1::Instance()->Choose(QStringLiteral("NetworkURLSharingProperties"));
    PrefsWindow* preferences = App::Instance()->GetPrefsWindow();
    QTRY_VERIFY(preferences->isVisible());
    auto* field = preferences->findChild<QLineEdit*>(QStringLiteral("ShareNameField"));
    field->setFocus();
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, text);
    QTest::mouseClick(preferences->findChild<QPushButton*>(QStringLiteral("PushButton1")), Qt::LeftButton);
    QTRY_VERIFY(!preferences->isVisible());
}

// A double-click on the shares window's row `entry`: the remote collection window it opened, the
// application's newest, or nullptr when the row is not there or no window opened.
inline WorkplaceWindow* OpenShare(QWidget* shares, const QString& entry) {
    auto* list = shares->findChild<QTreeWidget*>(QStringLiteral("MembersListBox"));
    const QList<QTreeWidgetItem*> rows = list->findItems(entry, Qt::MatchExactly);
    if (rows.isEmpty())
        return nullptr;
    App* app = App::Instance();
    const QPoint at = list->visualItemRect(rows.first()).center();
    const qsizetype before = app->RemoteWorkplaces().size();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    if (app->RemoteWorkplaces().size() != before + 1)
        return nullptr;
    return qobject_cast<WorkplaceWindow*>(app->RemoteWorkplaces().last()->Window());
}

} // namespace VmSharingUserSteps
