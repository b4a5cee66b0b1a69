/*
 * Implements the shared dialogs and the text helpers. Each dialog is filled into a VmDialogRequest
 * and shown through the current VmDialogService, which blocks until a button is chosen. A failed
 * assertion then ends the process through the current VmTerminator, and the error paths also write
 * to the system log. The text, colour and size helpers depend only on their arguments.
 */
#include "core/VmTools.h"

#include "platform/VmDialogService.h"
#include "platform/VmSystemLog.h"
#include "platform/VmTerminator.h"

#include "VmBuildConfig.h"

#include <QStringDecoder>
#include <QStringList>

#include <cmath>

namespace {

// The exit status after a failed assertion.
constexpr int kAssertExitCode = 1;

// A caution with only an OK button; the button pressed is returned, but the reports below ignore
// it.
VmDialogButton showOneButtonCaution(const QString& message, const QString& explanation) {
    VmDialogRequest request;
    request.icon = VmDialogIcon::Caution;
    request.message = message;
    request.explanation = explanation;
    request.actionCaption = QStringLiteral("OK");
    return VmDialogService::Current().ShowModal(request);
}

} // namespace

namespace VmTools {

void Assert(bool condition, const QString& text, const QString& detail) {
    if (condition)
        return;
    // The box has no icon set and only OK; the program ends only after the modal box is dismissed,
    // with exit status 1.
    VmDialogRequest request;
    request.message = text + u"\n\n" + detail;
    request.actionCaption = QStringLiteral("OK");
    VmDialogService::Current().ShowModal(request);
    VmTerminator::Current().EndNow(kAssertExitCode);
}

void Assert(bool condition, const QString& text) {
    VmSystemLog::Write(VmSystemLog::kLevelError, u"Vorl - " + text);
    Assert(condition, text, QStringLiteral("Please report an error to Velmorat!"));
}

int ShowSimpleDialog(const QString& message, const QString& explanation, const QString& actionCaption,
                     const QString& cancelCaption, const QString& alternateCaption) {
    VmDialogRequest request;
    request.icon = VmDialogIcon::Question;
    request.message = message;
    request.explanation = explanation;
    request.actionCaption = actionCaption;
    request.cancelCaption = cancelCaption;
    request.alternateCaption = alternateCaption;
    switch (VmDialogService::Current().ShowModal(request)) {
    case VmDialogButton::Action:
        return 1;
    case VmDialogButton::Cancel:
        return 2;
    case VmDialogButton::Alternate:
        return 3;
    // None falls out of the switch and answers 0.
    case VmDialogButton::None:
        break;
    }
    return 0;
}

void ReportFileProblem() {
    showOneButtonCaution(
        QStringLiteral("Due to a disk related problem, Vorl failed to complete the operation."),
        QStringLiteral("Try to perform the operation again."));
}

void ReportNetworkError() {
    const QString message = QStringLiteral("Vorl discovered a Network Error.");
    VmSystemLog::Write(VmSystemLog::kLevelError, message);
    showOneButtonCaution(message,
                         QStringLiteral("You may continue to work as normal, but notworking is disabled."));
}

QString ConvertDefaultEncoding(const QString& text) {
    return text;
}

QString ConvertDefaultEncoding(const QByteArray& bytes, const QByteArray& declaredEncoding) {
    if (!declaredEncoding.isEmpty()) {
        QStringDecoder decoder(declaredEncoding.constData());
        if (decoder.isValid())
            return decoder.decode(bytes);
    }
    return QString::fromUtf8(bytes);
}

QStringList DroppedLines(const QString& text) {
    QStringList lines{text};
    // CR LF is tried before CR and LF alone, since splitting such text at CR would leave an LF at
    // the start of every later line.
    for (const QString& end : {QStringLiteral("\r\n"), QStringLiteral("\r"), QStringLiteral("\n")}) {
        if (text.contains(end)) {
            lines = text.split(end);
            break;
        }
    }
    // Kept lines are not trimmed: "a\r\n\r\nb" gives "a" and "b", but the blanks around a kept
    // line stay.
    lines.removeIf([](const QString& line) { return line.trimmed().isEmpty(); });
    return lines;
}

QString AsString(const QColor& colour) {
    return QString::number(colour.red()) + u'-' + QString::number(colour.green()) + u'-' +
           QString::number(colour.blue());
}

QColor ColorFromString(const QString& text) {
    const QStringList fields = text.split(u'-');
    int components[3] = {0, 0, 0};
    for (int i = 0; i < 3 && i < fields.size(); ++i)
        components[i] = std::clamp(LeadingInteger(fields.at(i)), 0, 255);
    return QColor(components[0], components[1], components[2]);
}

QString GetStringEmbeddedIn(const QString& text, const QString& startMarker, const QString& endMarker) {
    if (startMarker.isEmpty() || endMarker.isEmpty())
        return {};
    const qsizetype start = text.indexOf(startMarker, 0, Qt::CaseInsensitive);
    if (start < 0)
        return {};
    const qsizetype partStart = start + startMarker.size();
    // The end marker is searched only after the start marker: in "a<B>xy</b>z" with "<b>" and
    // "</b>" the part is "xy". An empty result cannot tell a missing marker from markers that
    // touch.
    const qsizetype end = text.indexOf(endMarker, partStart, Qt::CaseInsensitive);
    if (end < 0)
        return {};
    return text.mid(partStart, end - partStart);
}

QString ReplaceStringEmbeddedIn(const QString& text, const QString& startMarker, const QString& endMarker,
                                const QString& replacement) {
    if (startMarker.isEmpty() || endMarker.isEmpty())
        return {};
    const qsizetype start = text.indexOf(startMarker, 0, Qt::CaseInsensitive);
    if (start < 0)
        return {};
    const qsizetype end = text.indexOf(endMarker, start + startMarker.size(), Qt::CaseInsensitive);
    if (end < 0)
        return {};
    // With the same text and "Q" the result is "aQz"; a missing marker gives an empty text, not
    // the text unchanged.
    return text.left(start) + replacement + text.mid(end + endMarker.size());
}

QString LeftBut(const QString& text, int count) {
    // A negative count counts as 0 and one beyond the length gives an empty text: LeftBut("hello",
    // 2) is "hel".
    return text.left(std::max<qsizetype>(text.size() - std::max(count, 0), 0));
}

QString RightBut(const QString& text, int count) {
    // RightBut("hello", 2) is "llo"; a count past the end gives an empty text.
    return text.mid(std::min<qsizetype>(std::max(count, 0), text.size()));
}

void PassRectInRect(int boxWidth, int boxHeight, int& width, int& height) {
    if (width <= 0 || height <= 0)
        return;
    // Box 200 x 100, size 50 x 40: the width factor 4 gives 200 x 160, which overflows the height,
    // so the factor 0.625 gives 125 x 100.
    const double f = static_cast<double>(boxWidth) / width;
    width = static_cast<int>(std::lround(width * f));
    height = static_cast<int>(std::lround(height * f));
    if (boxHeight < height && height > 0) {
        const double g = static_cast<double>(boxHeight) / height;
        width = static_cast<int>(std::lround(width * g));
        height = static_cast<int>(std::lround(height * g));
    }
}

QString SupportAddress() {
    return QStringLiteral(VORL_SUPPORT_ADDRESS);
}

} // namespace VmTools
