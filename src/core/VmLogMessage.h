#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QVariant>

// One entry of the application log: a message with a severity, a source and its creation time, kept as
// numbered properties.
class VmLogMessage {
public:
    enum Key : int { kMessage = 1, kSeverity = 2, kSource = 3, kCreated = 5 };

    VmLogMessage();
    explicit VmLogMessage(const QString& message);
    VmLogMessage(int severity, const QString& message, const QString& source);
    VmLogMessage(int severity, const QString& message, const QString& source, const QDateTime& created);

    void SetProperty(int key, const QVariant& value);
    // The value under the key; an invalid QVariant when there is none.
    QVariant GetProperty(int key) const;
    bool HasProperty(int key) const;

    // The creation time as stored under kCreated: seconds since 1970 UTC in decimal, milliseconds kept.
    static QString SecondsText(const QDateTime& time);
    static QDateTime FromSecondsText(const QString& text);

private:
    QHash<int, QVariant> myProperties;
};
