#pragma once

#include "model/VmURL.h"

#include <QDialog>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace Ui {
class MultiloadWindow;
class MLDrawerWindow;
class MultiLoadCreateProgressWindow;
} // namespace Ui

// The progress sheet shown while URLs are queued in bulk (Multiload, "Download all in Group").
class MultiLoadCreateProgressWindow : public QDialog {
    Q_OBJECT
public:
    static MultiLoadCreateProgressWindow* Instance();
    explicit MultiLoadCreateProgressWindow(QWidget* parent = nullptr);
    ~MultiLoadCreateProgressWindow() override;
    void SetMax(int maximum);
    void SetValue(int value);
    int Value() const;

private:
    std::unique_ptr<Ui::MultiLoadCreateProgressWindow> myUi;
};

// The help drawer of the Multiload window: the table of patterns.
class MLDrawerWindow : public QWidget {
    Q_OBJECT
public:
    static MLDrawerWindow* Instance(QWidget* parent);
    static MLDrawerWindow* Existing();
    explicit MLDrawerWindow(QWidget* parent);
    ~MLDrawerWindow() override;

private:
    std::unique_ptr<Ui::MLDrawerWindow> myUi;
};

// Turns a copy of a chosen URL into a pattern URL, shows how many downloads it yields, and on
// confirmation queues the whole series with the downloader.
class MultiloadWindow : public QDialog {
    Q_OBJECT
public:
    // Past this many URLs a series is refused: the download queue is made for about so many.
    static constexpr int kMaxSeries = 100000;
    // URLs handed to the downloader per turn of the event loop.
    static constexpr int kChunk = 1000;

    // The single Multiload window, shown and brought to the front, over the window of `owner` (the collection
    // window that asks) when it opens. Modal for the whole program, it can never fall behind that window.
    static MultiloadWindow* Instance(QWidget* owner = nullptr);
    static MultiloadWindow* Existing();
    MultiloadWindow();
    ~MultiloadWindow() override;

    void SetURL(const QString& url);
    void SetURL(const VmURLPtr& url);
    void UpdateDownloadCount();
    void CreateDownloads();
    // Whether a series is being queued.
    bool IsQueueing() const { return myQueueTimer.isActive(); }

private:
    void Present(QWidget* owner);
    void QueueNextChunk();
    void FinishRun();
    void ToggleHelp(bool shown);

    std::unique_ptr<Ui::MultiloadWindow> myUi;
    QStringList mySeries;
    qsizetype myNext = 0;
    QTimer myQueueTimer;
};
