/*
 * Builds log entries as a hash of numbered properties. Every constructor delegates to the
 * four-argument one: severity defaults to 1, source to "Local", and the time to the current UTC
 * time. The creation time is stored as decimal seconds text by SecondsText and read back by
 * FromSecondsText.
 */
#include "core/VmLogMessage.h"

VmLogMessage::VmLogMessage()
    : VmLogMessage(1, QString(), QStringLiteral("Local")) {}

VmLogMessage::VmLogMessage(const QString& message)
    : VmLogMessage(1, message, QStringLiteral("Local")) {}

VmLogMessage::VmLogMessage(int severity, const QString& message, const QString& source)
    : VmLogMessage(severity, message, source, QDateTime::currentDateTimeUtc()) {}

VmLogMessage::VmLogMessage(int severity, const QString& message, const QString& source,
                           const QDateTime& created) {
    myProperties.insert(kSeverity, severity);
    myProperties.insert(kMessage, message);
    myProperties.insert(kSource, source);
    myProperties.insert(kCreated, SecondsText(created));
}

void VmLogMessage::SetProperty(int key, const QVariant& value) {
    // insert replaces any value already under the key, so a key holds one value at most.
    myProperties.insert(key, value);
}

QVariant VmLogMessage::GetProperty(int key) const {
    return myProperties.value(key);
}

bool VmLogMessage::HasProperty(int key) const {
    return myProperties.contains(key);
}

QString VmLogMessage::SecondsText(const QDateTime& time) {
    // Milliseconds become seconds with three decimals: 1700000000123 ms gives "1700000000.123".
    return QString::number(time.toMSecsSinceEpoch() / 1000.0, 'f', 3);
}

QDateTime VmLogMessage::FromSecondsText(const QString& text) {
    bool ok = false;
    const double seconds = text.toDouble(&ok);
    if (!ok)
        return {};
    // Rounding to whole milliseconds removes the floating-point error of the text, so "12.5" gives
    // 12500 ms. Text that is not a number gives an invalid QDateTime.
    return QDateTime::fromMSecsSinceEpoch(qRound64(seconds * 1000.0), Qt::UTC);
}
