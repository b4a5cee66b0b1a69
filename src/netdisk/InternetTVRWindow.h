#pragma once

#include "model/VmDocumentBudget.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace Ui {
class InternetTVRWindow;
}
class QTemporaryDir;
class VmAnchors;
class VmPublicFetch;

// The public collections: lists the collections of the maker's index and loads a double-clicked one into
// the local collection window. Both requests run on the event loop, each within 10 seconds in all, and the
// collection is read off the window's thread within the budget of documents from the network; the window
// stays usable meanwhile. A collection is downloaded and read in full before the local one is touched, so a
// failed or cancelled load changes nothing. One window at a time.
class InternetTVRWindow : public QWidget {
    Q_OBJECT
public:
    // The program's window reads within the program's budget of documents from the network.
    static InternetTVRWindow* Instance();
    static InternetTVRWindow* Existing();
    // A window that downloads and reads the collections within `budget`.
    explicit InternetTVRWindow(const VmDocumentBudget& budget = VmDocumentBudget::Network());
    ~InternetTVRWindow() override;

    // Fetches the index again, stores its signature and refills the list; a failed fetch keeps the rows.
    void FillInternetURLCollection();
    // Downloads the selected entry's collection and hands it to the local collection window.
    void RetrieveInternetTVR();

    // Whether a request of this window is running (the busy indicator is shown).
    bool IsBusy() const;

protected:
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void IndexArrived(bool received, const QByteArray& index);
    void CollectionArrived(bool received);
    void UpdateBusy();

    std::unique_ptr<Ui::InternetTVRWindow> myUi;
    std::unique_ptr<VmAnchors> myAnchors;
    const VmDocumentBudget myBudget;
    QPointer<VmPublicFetch> myIndexFetch;
    QPointer<VmPublicFetch> myCollectionFetch;
    // The private folder that holds the collection document while it downloads.
    std::unique_ptr<QTemporaryDir> myDownloadFolder;
    // The downloaded collection while it is read.
    QPointer<QObject> myCollectionRead;
    bool myPositionRestored = false;
};
