/*
 * Shows a movie file's user-data items in line edits on a tab panel. ShowPropertiesOf reads the
 * file on the work pool, asking for the item types listed in Rows. When the latest read finishes,
 * ShowMovie keeps the user data and fills each row's field through GetUserData, which converts
 * keys and values through MacRoman. The window is kept single through a guarded pointer and
 * deletes itself on close.
 */
#include "media/QTInfoWindow.h"

#include "core/VmStandardEvent.h"
#include "core/VmWorkPool.h"
#include "media/VmMacRoman.h"
#include "model/VmMessageBox.h"
#include "ui_QTInfoWindow.h"
#include "widgets/VmAnchors.h"
#include "widgets/VmLayoutFont.h"

#include <QFutureWatcher>
#include <QLineEdit>
#include <QPointer>
#include <QResizeEvent>
#include <QtConcurrent>

using namespace Qt::StringLiterals;

namespace {

QPointer<QTInfoWindow> theInspector;

// The keys of Rows as MacRoman bytes, in the same order, for the reader.
QList<QByteArray> WantedTypes() {
    QList<QByteArray> types;
    for (const QTInfoWindow::Row& row : QTInfoWindow::Rows())
        types.append(VmMacRoman::FromUnicode(row.type));
    return types;
}

} // namespace

const QList<QTInfoWindow::Row>& QTInfoWindow::Rows() {
    // Built once; each row pairs a key with the object name of the line edit that shows its item.
    static const QList<Row> rows = {
        {u"©ART"_s, "ArtistField"},      {u"©alb"_s, "AlbumField"},      {u"©trk"_s, "TrackField"},
        {u"©chp"_s, "ChapterField"},     {u"©gen"_s, "GenreField"},      {u"©prd"_s, "ProducerField"},
        {u"©prf"_s, "PerformerField"},   {u"©wrt"_s, "WriterField"},     {u"©dir"_s, "DirectorField"},
        {u"©src"_s, "CreditsField"},     {u"©day"_s, "CreationField"},   {u"©ed1"_s, "EditDate1Field"},
        {u"©inf"_s, "GeneralInfoField"}, {u"©nam"_s, "NameField"},       {u"©cpy"_s, "CopyrightField"},
        {u"©fmt"_s, "FormatField"},      {u"©req"_s, "SystemRequField"}, {u"©dis"_s, "DisclaimerField"},
    };
    return rows;
}

QTInfoWindow* QTInfoWindow::Instance() {
    if (!theInspector)
        theInspector = new QTInfoWindow;
    return theInspector;
}

QTInfoWindow* QTInfoWindow::Existing() {
    return theInspector;
}

QTInfoWindow::QTInfoWindow()
    : myUi(std::make_unique<Ui::QTInfoWindow>()) {
    myUi->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    if (!theInspector)
        theInspector = this;
    VmUseLayoutFont(this);
    myAnchors = std::make_unique<VmAnchors>(size());
    myAnchors->Tie(myUi->TabPanel1, VmAnchors::Left | VmAnchors::Top | VmAnchors::Right | VmAnchors::Bottom);
    myAnchors->Tie(myUi->MainChasingArrows, VmAnchors::Top | VmAnchors::Right);
    // The fields widen with the tab panel. A page gets its size only when the panel shows it, and a page
    // never shown keeps a size of its own, so the fields follow the panel, whose design size is known.
    myFieldAnchors = std::make_unique<VmAnchors>(myUi->TabPanel1->size());
    for (QLineEdit* field : myUi->TabPanel1->findChildren<QLineEdit*>())
        myFieldAnchors->Tie(field, VmAnchors::Left | VmAnchors::Top | VmAnchors::Right);
    VmStandardEvent::Attach(this);
}

QTInfoWindow::~QTInfoWindow() = default;

void QTInfoWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    myAnchors->Resize(event->size());
    // The field anchors follow the panel's new size, not the window's.
    myFieldAnchors->Resize(myUi->TabPanel1->size());
}

void QTInfoWindow::ShowPropertiesOf(const QFileInfo& file) {
    show();
    raise();
    activateWindow();
    // Our own reader stands in for the movie library, so the inspector never lacks it.
    const quint64 request = ++myRequest;
    myReading = true;
    myUi->MainChasingArrows->setVisible(true);
    auto* reading = new QFutureWatcher<VmMovieOpen>(this);
    // Each call takes a new number; a read that finishes after a later call started finds a
    // different number and is dropped, though its watcher is still deleted. For example, call A
    // gets 1 and call B gets 2: A's result is ignored, and the arrows stay visible until B's
    // arrives.
    connect(reading, &QFutureWatcherBase::finished, this, [this, reading, request] {
        reading->deleteLater();
        if (request != myRequest)
            return;
        myReading = false;
        myUi->MainChasingArrows->setVisible(false);
        ShowMovie(reading->result());
        Q_EMIT PropertiesShown();
    });
    reading->setFuture(
        QtConcurrent::run(VmWorkPool(), [path = file.absoluteFilePath(), types = WantedTypes()] {
            return VmQTUserData::ReadFile(path, types);
        }));
}

void QTInfoWindow::ShowMovie(VmMovieOpen movie) {
    // On a failed open the fields keep what they showed before.
    if (movie.status != VmMovieOpen::Status::Ok) {
        VmShowMessageBox(QStringLiteral(
            "Sorry, but since Quicktime isn't able to open the movie, Vorl can't show properties."));
        return;
    }
    edQTUserData = std::move(movie.userData);
    // Without user data the fields also stay as they were.
    if (!edQTUserData)
        return;
    for (const Row& row : Rows()) {
        // Rows whose field is missing from the form are skipped.
        if (auto* field = findChild<QLineEdit*>(QLatin1String(row.field))) {
            field->setText(GetUserData(row.type));
            // The cursor at 0 keeps the start of a long text in view.
            field->setCursorPosition(0);
        }
    }
}

QString QTInfoWindow::GetUserData(const QString& key) const {
    if (!edQTUserData)
        return {};
    // "©ART" is asked for as the four MacRoman bytes A9 41 52 54, and the item's bytes shown as MacRoman.
    const std::optional<QByteArray> item = edQTUserData->GetUserData(VmMacRoman::FromUnicode(key));
    // A missing item gives an empty field.
    return item ? VmMacRoman::ToUnicode(*item) : QString();
}
