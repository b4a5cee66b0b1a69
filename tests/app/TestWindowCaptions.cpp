/*
 * Opens each window of the program in turn and fails on any caption that does not fit or names a
 * Mac key, and on a missing title. window_data gives one row per window, holding a function that
 * opens it, with any setup it needs first. window() shows that window and waits until it is
 * exposed, then hands it to CutCaptions. CutCaptions walks the visible children through HasCaption
 * and CheckCaption, clips each one against its parents, and repeats the walk for every tab page.
 * initTestCase installs the workplace factory before Start, so the default workplace's window is a
 * WorkplaceWindow.
 */
#include "app/DropWindow.h"
#include "app/HotKeyWindow.h"
#include "app/PrefsWindow.h"
#include "collection_window/CatEdWindow.h"
#include "collection_window/GeneralProgressWindow.h"
#include "collection_window/ImportFolderWindow.h"
#include "collection_window/SearchTypeChooser.h"
#include "collection_window/URLEdWindow.h"
#include "collection_window/ValueRequestWindow.h"
#include "collection_window/WorkplaceDrawerWindow.h"
#include "collection_window/WorkplaceWindow.h"
#include "core/ProfileWindow.h"
#include "core/TraceWindow.h"
#include "core/VmLogWindow.h"
#include "downloads/DLAuthorizationWindow.h"
#include "downloads/DLMonitorWindow.h"
#include "downloads/DiscoverWindow.h"
#include "downloads/DownloaderWindow.h"
#include "downloads/MultiloadWindow.h"
#include "help/AboutWindow.h"
#include "help/AssistWindow.h"
#include "help/ENFunctionWindow.h"
#include "help/SendBugReport.h"
#include "help/SendFeedback.h"
#include "media/PreviewHelpWindow.h"
#include "media/PreviewImageWindow.h"
#include "media/QTInfoWindow.h"
#include "media/QTPreview.h"
#include "model/VmPreferences.h"
#include "netdisk/LoadFromIDiskWindow.h"
#include "netdisk/SaveToIDiskWindow.h"
#include "support/VmAppTestMain.h"
#include "support/VmTestSupport.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// The placeholder keeps a doubled ampersand from being removed: "Save && &Quit" becomes "Save \x01
// &Quit", then "Save \x01 Quit", then "Save & Quit".
QString Plain(QString text) {
    // "&&" stands for a shown "&"; a single "&" marks the mnemonic and takes no room.
    text.replace(u"&&"_s, u"\x01"_s);
    text.remove(u'&');
    text.replace(u'\x01', u'&');
    return text;
}

// A label, button or check box that shows a text.
bool HasCaption(const QWidget* control) {
    // A label that shows a pixmap, or only whitespace, has no caption.
    if (auto* label = qobject_cast<const QLabel*>(control))
        return !label->text().trimmed().isEmpty() && label->pixmap().isNull();
    // Tool buttons are tested before QAbstractButton, which they also are; otherwise an icon-only
    // tool button would count as captioned.
    if (auto* tool = qobject_cast<const QToolButton*>(control))
        return !tool->text().isEmpty() && tool->toolButtonStyle() != Qt::ToolButtonIconOnly;
    if (auto* button = qobject_cast<const QAbstractButton*>(control))
        return !button->text().isEmpty();
    return false;
}

// Room a caption needs and has in its control; an empty `why` when the caption fits.
QString CheckCaption(QWidget* control) {
    // `has` is the control's whole size; only the push-button branch narrows it to the room the
    // style leaves for contents.
    QSize needed, has = control->size();
    QString text;
    if (auto* label = qobject_cast<QLabel*>(control)) {
        text = label->text();
        if (text.trimmed().isEmpty() || !label->pixmap().isNull())
            return {};
        if (label->wordWrap()) {
            // A wrapped label keeps its width and grows downward, so only its height is checked;
            // the needed width of 0 always passes.
            needed = QSize(0, label->heightForWidth(label->width()));
        } else {
            needed = label->sizeHint();
        }
    } else if (auto* push = qobject_cast<QPushButton*>(control)) {
        text = push->text();
        if (text.isEmpty())
            return {};
        // Push buttons have a style minimum wider than their text: measure the text against the room the
        // style leaves for it.
        QStyleOptionButton option;
        option.initFrom(push);
        option.text = text;
        option.icon = push->icon();
        option.iconSize = push->iconSize();
        // Auto-default buttons get extra frame in some styles, so this flag makes subElementRect
        // leave the same room the button has when painted.
        if (push->autoDefault() || push->isDefault())
            option.features |= QStyleOptionButton::AutoDefaultButton;
        const QRect room = push->style()->subElementRect(QStyle::SE_PushButtonContents, &option, push);
        const QFontMetrics metrics = push->fontMetrics();
        int width = metrics.horizontalAdvance(Plain(text));
        if (!option.icon.isNull())
            width += option.iconSize.width() + 4;
        needed = QSize(width, metrics.height());
        has = room.size();
    } else if (qobject_cast<QCheckBox*>(control) || qobject_cast<QRadioButton*>(control) ||
               qobject_cast<QToolButton*>(control)) {
        // Each of the three types matched above is a QAbstractButton, so this cast holds.
        text = static_cast<QAbstractButton*>(control)->text();
        auto* tool = qobject_cast<QToolButton*>(control);
        if (text.isEmpty() || (tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly))
            return {};
        needed = control->sizeHint();
    } else {
        return {};
    }
    // Both sides must fit: needing 120 x 20 inside 118 x 24 fails on width and yields "name
    // \"text\" needs 120 x 20, has 118 x 24".
    if (needed.width() <= has.width() && needed.height() <= has.height())
        return {};
    return u"%1 \"%2\" needs %3 x %4, has %5 x %6"_s.arg(control->objectName(), text)
        .arg(needed.width())
        .arg(needed.height())
        .arg(has.width())
        .arg(has.height());
}

// Every caption of the window that is cut off: too small a control, or a control reaching out of the part
// of the window that shows it. Pages of tab panels are looked at one after the other.
QStringList CutCaptions(QWidget* window) {
    QStringList faults;
    const auto walk = [&] {
        // findChildren is recursive, so nested controls are included; isVisibleTo skips controls
        // on tab pages that are not current.
        for (QWidget* control : window->findChildren<QWidget*>()) {
            if (!control->isVisibleTo(window))
                continue;
            if (!HasCaption(control))
                continue;
            QString why = CheckCaption(control);
            // The part of the control its parents show.
            QRect shown(control->mapTo(window, QPoint(0, 0)), control->size());
            // The walk stops at the window's own parent, so the window's rectangle clips as well.
            // A control 40 wide at x 190 in a parent 200 wide shows only 10, so the sizes differ.
            for (QWidget* parent = control->parentWidget(); parent && parent != window->parentWidget();
                 parent = parent->parentWidget())
                shown &= QRect(parent->mapTo(window, QPoint(0, 0)), parent->size());
            // Only looked at when the size check passed, so each control gives at most one reason.
            if (why.isEmpty() && shown.size() != control->size())
                why = u"%1 lies partly outside the window"_s.arg(control->objectName());
            // Keys are named as this platform's keyboards label them.
            static const QRegularExpression macKeys(u"\\b(Option|Apple|Command|Cmd)[-+]"_s);
            // HasCaption passes only labels and QAbstractButtons, so one of these casts always
            // matches.
            const QString text = qobject_cast<QLabel*>(control)
                                     ? static_cast<QLabel*>(control)->text()
                                     : static_cast<QAbstractButton*>(control)->text();
            // Matches "Cmd-S" or "Option+Tab"; "Commander" does not match, because a hyphen or
            // plus must follow the key name.
            if (why.isEmpty() && text.contains(macKeys))
                why = u"%1 names a Mac key: %2"_s.arg(control->objectName(), text);
            // Controls outside tab panels are walked again for every tab page, so repeated reasons
            // are kept once.
            if (!why.isEmpty() && !faults.contains(why))
                faults << why;
        }
    };
    walk();
    for (QTabWidget* tabs : window->findChildren<QTabWidget*>()) {
        // Remembered so the window is left on the page it was opened with.
        const int current = tabs->currentIndex();
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            walk();
        }
        tabs->setCurrentIndex(current);
    }
    return faults;
}

} // namespace

// Every window at its laid-out size with this platform's font: no caption of a button, label or check box is
// cut off or names a key of another platform's keyboard, and every window, drawers and sheets included, has
// a title that says what it is.
class TestWindowCaptions : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        // Set before MakeDefaultView and Start; the qobject_cast in the workplace lambda below
        // depends on it.
        App::Instance()->SetWorkplaceFactory([] { return new WorkplaceWindow; });
        App::Instance()->MakeDefaultView();
        QSignalSpy opened(App::Instance(), &App::Opened);
        App::Instance()->Start();
        QVERIFY(opened.wait(5000));
    }

    void window_data() {
        QTest::addColumn<std::function<QWidget*()>>("open");
        const auto workplace = [] {
            return qobject_cast<WorkplaceWindow*>(App::Instance()->DefaultWorkplace()->Window());
        };
        // Each row stores only the opening function; nothing is opened until window() calls it.
        const auto row = [](const char* name, std::function<QWidget*()> open) {
            QTest::newRow(name) << open;
        };
        row("WorkplaceWindow", [=] { return workplace(); });
        row("WorkplaceDrawerWindow", [=] {
            // The drawer window is looked at only after the workplace's drawer has been toggled.
            workplace()->ToogleDrawer();
            return static_cast<QWidget*>(workplace()->DrawerWindow());
        });
        row("CatEdWindow", [] { return CatEdWindow::Instance(); });
        row("URLEdWindow", [] { return URLEdWindow::Instance(); });
        row("GeneralProgressWindow", [] { return GeneralProgressWindow::Instance(); });
        row("ImportFolderWindow", [] { return ImportFolderWindow::Instance(); });
        row("SearchTypeChooser", [] { return SearchTypeChooser::Instance(); });
        row("ValueRequestWindow", [=] {
            ValueRequestWindow* sheet = ValueRequestWindow::Instance();
            // Reparented as a sheet of the workplace, so it is laid out as the sheet it is shown
            // as.
            sheet->setParent(workplace(), Qt::Sheet);
            return sheet;
        });
        row("ProfileWindow", [] { return ProfileWindow::Instance(); });
        row("TraceWindow", [] { return TraceWindow::Instance(); });
        row("VmLogWindow", [] { return VmLogWindow::Instance(); });
        row("DLAuthorizationWindow", [] { return new DLAuthorizationWindow(nullptr); });
        row("DLMonitorWindow", [] { return DLMonitorWindow::Instance(); });
        row("DiscoverWindow", [] { return DiscoverWindow::Instance(); });
        row("DownloaderWindow", [] { return DownloaderWindow::Instance(); });
        row("MultiloadWindow", [] { return MultiloadWindow::Instance(); });
        row("MLDrawerWindow", [] {
            // Clicking this button brings up the drawer window that Existing then returns.
            MultiloadWindow::Instance()->findChild<QToolButton*>(u"BevelButton3"_s)->click();
            return static_cast<QWidget*>(MLDrawerWindow::Existing());
        });
        row("MultiLoadCreateProgressWindow", [] { return MultiLoadCreateProgressWindow::Instance(); });
        row("DropWindow", [] { return DropWindow::Instance(); });
        row("HotKeyWindow", [] { return HotKeyWindow::Instance(); });
        row("PrefsWindow", [] { return new PrefsWindow; });
        row("QTPreview", [] { return QTPreview::Instance(); });
        row("QTInfoWindow", [] { return QTInfoWindow::Instance(); });
        row("PreviewImageWindow", [] { return PreviewImageWindow::Instance(); });
        row("PreviewHelpWindow", [] { return PreviewHelpWindow::Instance(); });
        row("AboutWindow", [] { return AboutWindow::Instance(); });
        row("AssistWindow", [] { return AssistWindow::Instance(); });
        row("ENFunctionWindow", [] { return ENFunctionWindow::Instance(); });
        row("SendFeedback", [] { return SendFeedback::Instance(); });
        row("SendBugReport", [] { return SendBugReport::Instance(); });
        // The disk windows with their note on a password that travels unencrypted (an http:// disk).
        const auto httpDisk = [] {
            App::Instance()->GetPreferences()->SetProperty(QString::fromLatin1(VmWebDAV::kIDiskURLKey),
                                                           VmValue(u"http://127.0.0.1:1/{account}/"_s));
        };
        row("SaveToIDiskWindow", [=] {
            httpDisk();
            return SaveToIDiskWindow::Instance();
        });
        row("LoadFromIDiskWindow", [=] {
            httpDisk();
            return LoadFromIDiskWindow::Instance();
        });
    }

    void window() {
        QFETCH(std::function<QWidget*()>, open);
        QWidget* window = open();
        QVERIFY(window);
        // The object name must equal the row's tag, so each row is shown to open the window it
        // names.
        QCOMPARE(window->objectName(), QString::fromLatin1(QTest::currentDataTag()));
        window->show();
        // Captions are measured only once the window is exposed and its layout has sizes.
        QVERIFY(QTest::qWaitForWindowExposed(window, VmTestSupport::kWindowSystemWait));
        const QStringList faults = CutCaptions(window);
        // All faults are joined into one failure, so a single run lists every cut caption of the
        // window.
        if (!faults.isEmpty())
            QFAIL(qPrintable(faults.join(u"; "_s)));
        const QString title = window->windowTitle().trimmed();
        // A title that is empty after trimming, or just "Untitled", does not say what the window
        // is.
        QVERIFY2(!title.isEmpty() && title != u"Untitled"_s, qPrintable(u"title \"%1\""_s.arg(title)));
        window->hide();
    }
};

VM_APP_TEST_MAIN(TestWindowCaptions)
#include "TestWindowCaptions.moc"
