/*
 * Builds the URL-encoded body of a report form and its standard opening entries: Set keeps the
 * entries in order, Body joins them through Encode, and Begin fills the fields every report opens
 * with, taking the version texts from VmAppVersion.
 */
#include "help/VmWebForm.h"

#include "VmBuildConfig.h"

#include <string>

using namespace Qt::StringLiterals;

// A linear search by name: the first match takes the new value, so a name set twice keeps its
// first position and the form never holds it twice.
void VmWebForm::Set(const QString& name, const QString& value) {
    for (auto& entry : myEntries) {
        if (entry.first == name) {
            entry.second = value;
            return;
        }
    }
    myEntries.append({name, value});
}

QByteArray VmWebForm::Encode(const QString& text) {
    static constexpr char kEscaped[] = "%&=,/\\][{}`~-_()*^$#!+\r\n";
    static constexpr char kHex[] = "0123456789ABCDEF";
    const QByteArray bytes = text.toUtf8();
    QByteArray encoded;
    encoded.reserve(bytes.size() * 3 / 2);
    // Bytes of non-ASCII characters are negative as char and match no table entry, so they pass
    // unchanged; for instance "a b,c" gives "a+b%2Cc", the comma 0x2C becoming "%" then kHex[2]
    // and kHex[12].
    for (const char byte : bytes) {
        if (byte == ' ') {
            encoded += '+';
        } else if (byte != '\0' && std::char_traits<char>::find(kEscaped, sizeof kEscaped - 1, byte)) {
            const auto code = static_cast<unsigned char>(byte);
            encoded += '%';
            encoded += kHex[code >> 4];
            encoded += kHex[code & 0xF];
        } else {
            encoded += byte;
        }
    }
    return encoded;
}

QByteArray VmWebForm::Body() const {
    QByteArray body;
    for (const auto& [name, value] : myEntries) {
        // "&" goes only between pairs, so an empty form gives an empty body.
        if (!body.isEmpty()) {
            body += '&';
        }
        body += Encode(name) + '=' + Encode(value);
    }
    return body;
}

VmAppVersion VmAppVersion::Current() {
    VmAppVersion version;
    version.major = VORL_VERSION_MAJOR;
    version.minor = VORL_VERSION_MINOR;
    version.stageCode = VORL_VERSION_STAGE;
    version.shortVersion = QString::number(VORL_VERSION_MAJOR) + u'.' + QString::number(VORL_VERSION_MINOR) +
                           u'.' + QString::number(VORL_VERSION_BUGFIX);
    version.longVersion = u"Vorl "_s + version.shortVersion;
    return version;
}

// Unlike shortVersion it leaves out the bugfix number.
QString VmAppVersion::FormVersion() const {
    return QString::number(major) + u'.' + QString::number(minor) + QString::number(stageCode);
}

namespace VmReportForm {

VmWebForm Begin(const QString& feedbackType, const VmAppVersion& version, const VmClientFields& client,
                const QDateTime& when) {
    VmWebForm form;
    form.Set(u"Feedback-Type"_s, feedbackType);
    form.Set(u"App-Name"_s, u"Quenby "_s);
    form.Set(u"App-Version"_s, version.FormVersion());
    form.Set(u"App-Long Version"_s, version.longVersion);
    form.Set(u"App-Short Version"_s, version.shortVersion);
    form.Set(u"Client-Email"_s, client.email);
    form.Set(u"Client-Name"_s, client.name);
    form.Set(u"Client-Company"_s, client.company);
    form.Set(u"Client-Date"_s, when.toString(u"yyyy-MM-dd HH:mm:ss"_s));
    form.Set(u"Client-System"_s, u"Quenby"_s);
    return form;
}

} // namespace VmReportForm
