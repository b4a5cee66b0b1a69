#pragma once

#include "media/VmQTUserData.h"

#include <QFileInfo>
#include <QWidget>

#include <memory>
#include <optional>

class VmAnchors;

namespace Ui {
class QTInfoWindow;
}

// The media inspector: the eighteen QuickTime user-data texts of a local movie file, read-only on four
// tabs. It only reads the file, and only the atoms that describe the movie.
class QTInfoWindow : public QWidget {
    Q_OBJECT
public:
    // The single inspector, created (hidden, empty, on the tab "Musical") when none is open.
    static QTInfoWindow* Instance();
    static QTInfoWindow* Existing();

    QTInfoWindow();
    ~QTInfoWindow() override;

    // Shows and raises the window, then fills every field from the movie in the file. The file is read on a
    // worker thread while the busy indicator turns, so no file keeps the window from answering; a later
    // request wins over one still reading.
    void ShowPropertiesOf(const QFileInfo& file);
    // Whether a file is being read.
    bool IsReading() const { return myReading; }

    // The eighteen item types ("©ART", ...) with the fields that show them, in tab order.
    struct Row {
        QString type;
        const char* field;
    };
    static const QList<Row>& Rows();

Q_SIGNALS:
    // A request is over: the fields are filled, or the message was shown, or the movie had no user data.
    void PropertiesShown();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void ShowMovie(VmMovieOpen movie);
    QString GetUserData(const QString& key) const;

    std::unique_ptr<Ui::QTInfoWindow> myUi;
    std::unique_ptr<VmAnchors> myAnchors;
    std::unique_ptr<VmAnchors> myFieldAnchors;
    std::optional<VmQTUserData> edQTUserData;
    // Tells the newest request from earlier ones still reading.
    quint64 myRequest = 0;
    bool myReading = false;
};
