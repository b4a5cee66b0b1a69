#pragma once

#include <QByteArray>
#include <QString>

// The Mac OS Roman character set, which QuickTime user-data texts and their four-character types use: one
// byte per character, ASCII below 0x80.
namespace VmMacRoman {

// Each byte as its MacRoman character, whatever the bytes hold.
QString ToUnicode(const QByteArray& bytes);
// The MacRoman bytes of a text; a character MacRoman lacks becomes '?'.
QByteArray FromUnicode(const QString& text);

} // namespace VmMacRoman
