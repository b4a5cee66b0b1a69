#pragma once

#include "media/VmPictureHistory.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <memory>

class QAction;
class QMessageBox;
class VmAnchors;

namespace Ui {
class PreviewImageWindow;
}

// The preview's canvas: the window hands it the picture shown and whether it is fitted, and it paints.
class VmPreviewCanvas : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    void SetPicture(const QImage& picture, bool sizeToFit);
    const QImage& Picture() const { return myPicture; }
    // A line shown on the empty canvas in place of a picture that cannot be shown; empty for none.
    void SetNote(const QString& note);
    const QString& Note() const { return myNote; }
    // Where the picture is drawn in a canvas of the size: at the top-left corner, natural or fitted.
    static QRect PictureRect(QSize picture, QSize canvas, bool sizeToFit);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage myPicture;
    QString myNote;
    bool mySizeToFit = false;
};

// The image preview: a history of the pictures among the downloads that complete while it is open, browsed
// with a slider. While the slider stands on the newest entry each arriving picture is shown at once; on an
// older entry arrivals only lengthen the history.
class PreviewImageWindow : public QWidget {
    Q_OBJECT
public:
    // The single preview, created (hidden, empty) when none is open.
    static PreviewImageWindow* Instance();
    static PreviewImageWindow* Existing();

    PreviewImageWindow();
    ~PreviewImageWindow() override;

    // Offers a finished download; a file that is no picture changes nothing.
    Q_INVOKABLE void ShowFile(const QString& path);
    // Shows the history entry under the slider.
    void PreviewFile();
    void HandleCMAction(int index);
    void RevealInFinder();
    void OpenExternal();

    const VmPictureHistory& History() const { return myHistory; }

protected:
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void PreviewFile(int index, const QImage& picture);
    void FillActionButton();
    void UpdateCounter();
    void Refuse(const QString& message);

    std::unique_ptr<Ui::PreviewImageWindow> myUi;
    std::unique_ptr<VmAnchors> myAnchors;
    VmPictureHistory myHistory;
    // The entry shown (-1 until the first) and its picture.
    int myFI = -1;
    QImage myPicture;
    bool myPositionRestored = false;
    QPointer<QMessageBox> myRefusal;
    // "Open Entry...", disabled while the entry shown has no file to open.
    QAction* myOpenEntry = nullptr;
};
