#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>

// The web form that the feedback and bug-report forms post: named texts in the order they were entered
// (entering a name again replaces its value in place), sent URL-encoded. The encoding escapes exactly the
// characters the maker's form script expects escaped: "%", the punctuation
// "&=,/\][{}`~-_()*^$#!+", carriage return and line feed as "%XX"; a blank becomes "+"; everything else,
// non-ASCII text included, travels as its UTF-8 bytes. Any standard form decoder reads it back.
class VmWebForm {
public:
    void Set(const QString& name, const QString& value);
    const QList<QPair<QString, QString>>& Entries() const { return myEntries; }
    // "name=value" pairs, each part encoded, joined by "&".
    QByteArray Body() const;

    static QByteArray Encode(const QString& text);
    static QString ContentType() { return QStringLiteral("application/x-www-form-urlencoded"); }

private:
    QList<QPair<QString, QString>> myEntries;
};

// The application's version values as the forms and the about box show them.
struct VmAppVersion {
    int major = 0;
    int minor = 0;
    int stageCode = 0;
    QString longVersion;
    QString shortVersion;

    // The values of this build.
    static VmAppVersion Current();
    // Major, ".", minor and stage code with nothing between them (2, 1, 3 give "2.13").
    QString FormVersion() const;
};

// What the user typed into a report form's fields.
struct VmClientFields {
    QString email;
    QString name;
    QString company;
};

namespace VmReportForm {

constexpr const char* kFeedbackType = "*** In app feedback ***";
constexpr const char* kBugReportType = "*** In app bug report ***";

// The entries every report starts with, "Feedback-Type" to "Client-System", in their order; "Client-Date"
// is the local time `when` as "yyyy-MM-dd hh:mm:ss".
VmWebForm Begin(const QString& feedbackType, const VmAppVersion& version, const VmClientFields& client,
                const QDateTime& when);

} // namespace VmReportForm
