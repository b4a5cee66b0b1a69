/*
 * Catches any exception that escapes event delivery, reports it in a bug report form and quits the
 * program. notify wraps the normal dispatch and hands whatever it catches to
 * Event_UnhandledException. DescribeException sorts standard and program exceptions into short
 * codes for the report. A flag makes the report run only once, so failures raised while its
 * dialogs are open are swallowed.
 */
#include "app/App.h"

#include "app/AppDetail.h"
#include "app/DropWindow.h"
#include "app/FileTypes.h"
#include "app/PrefsWindow.h"
#include "app/VmException.h"
#include "app/VmInterimWorkplace.h"
#include "app/VmPublicIndexCheck.h"
#include "collection_window/ImportFolderWindow.h"
#include "collection_window/VmWorkplace.h"
#include "core/ProfileWindow.h"
#include "core/TraceWindow.h"
#include "core/VmLogManager.h"
#include "core/VmLogWindow.h"
#include "core/VmSettingsAccess.h"
#include "core/VmTools.h"
#include "core/VmTracer.h"
#include "downloads/VmDownloadManager.h"
#include "model/VmPreferences.h"
#include "model/VmUrlManager.h"
#include "platform/VmDialogService.h"
#include "platform/VmTerminator.h"
#include "platform/VmUrlOpener.h"
#include "platform/VmWindowRegistry.h"
#include "widgets/MenuBar1.h"
#include "widgets/VmFileDialogs.h"
#include "widgets/VmPictures.h"

#include <QFileOpenEvent>
#include <QTabWidget>
#include <QTimer>
#include <QUnhandledException>

#include <any>
#include <functional>
#include <regex>
#include <typeinfo>
#include <variant>

using namespace VmAppDetail;

// ---------------------------------------------------------------------------------------------------------
// Unhandled exceptions

bool App::notify(QObject* receiver, QEvent* event) {
    // The inner level unwraps QUnhandledException; the outer level catches what the inner one
    // rethrows as well as anything thrown directly.
    try {
        try {
            return QApplication::notify(receiver, event);
        } catch (const QUnhandledException& wrapped) {
            // Work spread over the pool's threads hands what one of them threw over wrapped: that is the
            // failure to report.
            if (wrapped.exception())
                std::rethrow_exception(wrapped.exception());
            // With no stored exception the wrapper itself goes on and reaches the std::exception
            // handler, because QUnhandledException derives from QException.
            throw;
        }
    } catch (const std::exception& exception) {
        // Returning true tells Qt the event was handled, so delivery does not go on.
        return Event_UnhandledException(&exception);
    } catch (...) {
        // A non-standard throw, such as an int, carries no text and gets the default code and
        // message.
        return Event_UnhandledException(nullptr);
    }
}

// A null pointer, as passed for a non-standard throw, and any class not listed below both get the
// general code.
QString App::DescribeException(const std::exception* exception) {
    if (!exception) {
        return QStringLiteral("GE");
    }
    // Tested in this order; a class derived from a listed one gets its code.
    if (dynamic_cast<const VmNilObjectException*>(exception) ||
        dynamic_cast<const std::bad_function_call*>(exception)) {
        return QStringLiteral("NOE");
    }
    if (dynamic_cast<const VmIllegalCastException*>(exception) ||
        dynamic_cast<const std::bad_cast*>(exception)) {
        return QStringLiteral("ICE");
    }
    if (dynamic_cast<const VmKeyNotFoundException*>(exception)) {
        return QStringLiteral("KNFE");
    }
    // Classes derived from std::bad_alloc, such as std::bad_array_new_length, get this code as
    // well.
    if (dynamic_cast<const std::bad_alloc*>(exception)) {
        return QStringLiteral("OOME");
    }
    // Only std::out_of_range and its subclasses get this code; other std::logic_error kinds fall
    // through to the general code.
    if (dynamic_cast<const std::out_of_range*>(exception)) {
        return QStringLiteral("OOBE");
    }
    if (dynamic_cast<const std::regex_error*>(exception)) {
        return QStringLiteral("REE");
    }
    if (dynamic_cast<const VmShellNotAvailableException*>(exception)) {
        return QStringLiteral("SNAE");
    }
    if (dynamic_cast<const VmStackOverflowException*>(exception)) {
        return QStringLiteral("SOE");
    }
    if (dynamic_cast<const VmTypeMismatchException*>(exception) ||
        dynamic_cast<const std::bad_variant_access*>(exception)) {
        return QStringLiteral("TME");
    }
    if (dynamic_cast<const VmUnsupportedFormatException*>(exception)) {
        return QStringLiteral("USFE");
    }
    return QStringLiteral("GE");
}

bool App::Event_UnhandledException(const std::exception* exception) {
    // The message box below runs its own event loop, in which another failure can reach notify;
    // that failure returns here at once instead of stacking dialogs. Nothing in this code clears
    // the flag.
    if (myInUnhandledException) {
        return true;
    }
    myInUnhandledException = true;
    ShowMessage(QStringLiteral("Due to a severe system error, the application needs to quit.\n\n"
                               "Please send a bug report form."));
    // These defaults stay in place for a non-standard throw.
    QString code = QStringLiteral("- no code - [-]");
    QString message = QStringLiteral("- no message - ");
    if (exception) {
        const auto* own = dynamic_cast<const VmException*>(exception);
        // Example: a VmException with error number 12 and trace "X" gives "12[X]"; any other
        // std::exception gives "0[X]".
        code = QString::number(own ? own->ErrorNumber() : 0) + u'[' + VmTracer::GetTrace() + u']';
        // Example: what() returning "bad" from a std::bad_alloc gives 'bad'[OOME].
        message = u'\'' + QString::fromUtf8(exception->what()) + QStringLiteral("'[") +
                  DescribeException(exception) + u']';
    }
    // The form is modal in both cases, so the user can read and send it before the program ends.
    if (myBugReportForm) {
        myBugReportForm(code, message);
    }
    // Quit runs only after the form returns. If no form is set, the user sees just the message box
    // before the program quits with -1.
    VmTerminator::Current().Quit(-1);
    return true;
}
