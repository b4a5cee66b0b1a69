#include "app/App.h"
#include "app/FileTypes.h"
#include "app/VmAppSubsystems.h"
#include "app/VmInstanceChannel.h"
#include "collection_window/VmWorkplace.h"
#include "core/TraceWindow.h"
#include "platform/VmWindowActivation.h"

#include <QFileInfo>

#include <cstdio>
#include <exception>

int main(int argc, char* argv[]) {
    FileTypes::Initialize();
    QCoreApplication::setApplicationName(QStringLiteral("Vorl"));
    // The constructor starts the checkpoint trace (VmTracer::InitTracer) before any window exists.
    App app(argc, argv);
    // Failures the layers below the windows cannot handle open the "Major Problem" window.
    VmTraceWindowReport problemReport;

    const QStringList documents = VmInstanceChannel::DocumentsFromArguments(QCoreApplication::arguments());
    VmInstanceChannel channel;
    // One running program: a second start hands over its documents, if any, and ends, even when the running
    // copy is too busy to take them for a while. Only when that copy ended meanwhile does this one run.
    if (!channel.Listen()) {
        if (channel.HandToRunningInstance(documents)) {
            return 0;
        }
        if (!channel.Listen()) {
            std::fprintf(stderr, "Vorl is already running and did not take the documents.\n");
            return 1;
        }
    }

    // A failure while the program comes up reaches the same last stop as one inside the event loop.
    try {
        app.InstallMenuBar();
        app.AddMenuHandlers();
        VmInstallSubsystems(app);
        const auto openDocuments = [&app](const QStringList& files) {
            for (const QString& file : files) {
                app.Event_OpenDocument(QFileInfo(file));
            }
        };
        // Documents are opened once the start-up has finished, after the last document was reopened.
        // A second start, with documents or without, is the user asking for the program: its collection
        // window comes to the front, showing what was handed over.
        QObject::connect(&channel, &VmInstanceChannel::DocumentsReceived, &app,
                         [&app, openDocuments](const QStringList& files) {
                             app.RunAfterOpen([&app, openDocuments, files] {
                                 openDocuments(files);
                                 VmBringToFront(app.DefaultWorkplace()->Window());
                             });
                         });
        app.RunAfterOpen([openDocuments, documents] { openDocuments(documents); });
        // A program that has closed its windows for good may still wait a while for work on a server: a start
        // meanwhile is a program of its own, not documents handed to one that is going.
        app.SetInstanceChannel(&channel);
        app.Start();
    } catch (const std::exception& exception) {
        app.Event_UnhandledException(&exception);
        return -1;
    } catch (...) {
        app.Event_UnhandledException(nullptr);
        return -1;
    }
    return App::exec();
}
