/*
 * Expands URL patterns whose % tokens stand for digits (d) or letters (c), and estimates how many
 * URLs a pattern yields. GetDownloadCountNumber multiplies one factor per counted token
 * occurrence, capped at the qint32 maximum. EvalMatchURL substitutes one token at a time,
 * recursing, and hands each finished text to a sink that can stop everything by returning false.
 */
#include "downloads/VmMultiloadPattern.h"

#include <array>
#include <cmath>
#include <limits>

namespace VmMultiloadPattern {

namespace {

struct Token {
    const char16_t* text;
    double factor;
};

// The tokens the estimate counts, in its order.
const std::array<Token, 7> kEstimated = {
    {{u"%d", 10}, {u"%1d", 10}, {u"%2d", 100}, {u"%3d", 1000}, {u"%c", 50}, {u"%1c", 50}, {u"%2c", 250}}};

// The tokens the expansion looks for, in its order.
const std::array<const char16_t*, 8> kExpanded = {u"%1d", u"%d", u"%2d", u"%3d",
                                                  u"%1c", u"%c", u"%2c", u"%3c"};

const QString kDigits = QStringLiteral("0123456789");
const QString kLetters = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");

QString ReplaceFirst(const QString& text, const QString& token, const QString& by) {
    QString result = text;
    const qsizetype at = text.indexOf(token, 0, Qt::CaseInsensitive);
    return at < 0 ? result : result.replace(at, token.size(), by);
}

} // namespace

// Matches never overlap, because each search resumes after the previous match; ignoring case,
// "%d%D" counts 2 for "%d".
qint32 InStrCount(const QString& text, const QString& pattern) {
    if (pattern.isEmpty()) {
        return 0;
    }
    qint32 count = 0;
    for (qsizetype at = text.indexOf(pattern, 0, Qt::CaseInsensitive); at >= 0;
         at = text.indexOf(pattern, at + pattern.size(), Qt::CaseInsensitive)) {
        ++count;
    }
    return count;
}

qint32 GetDownloadCountNumber(const QString& text) {
    qint32 value = 1;
    for (const Token& token : kEstimated) {
        // For "a%d/b%2d" this gives 1 × 10, then × 100, so 1000. The product is kept as a double
        // so it can be compared with the qint32 maximum before the cast.
        const double product =
            double(value) * std::pow(token.factor, InStrCount(text, QString::fromUtf16(token.text)));
        value = product >= double(std::numeric_limits<qint32>::max()) ? std::numeric_limits<qint32>::max()
                                                                      : qint32(product);
    }
    return value;
}

void FindFirstPatternAfterPosition(const QString& text, qint32& position, QString& pattern) {
    pattern.clear();
    // 20000 marks "none found". A match lowers it to its 1-based index, so the earliest token
    // among kEstimated wins.
    position = 20000;
    for (const Token& token : kEstimated) {
        const QString tokenText = QString::fromUtf16(token.text);
        const qsizetype at = text.indexOf(tokenText, 0, Qt::CaseInsensitive);
        if (at >= 0 && at + 1 < position) {
            position = qint32(at + 1);
            pattern = tokenText;
        }
    }
    if (position == 20000) {
        position = 0;
    }
}

bool EvalMatchURL(const QString& text, const std::function<bool(const QString&)>& sink) {
    // Every token starts with '%': a text without one is finished, whatever its length.
    if (!text.contains(u'%')) {
        return sink(text);
    }
    for (const char16_t* tokenText : kExpanded) {
        const QString token = QString::fromUtf16(tokenText);
        if (!text.contains(token, Qt::CaseSensitive)) {
            continue;
        }
        // A wider token is first rewritten into single ones: "%3d" becomes "%1d%1d%1d", which the
        // recursion then turns into 1000 texts.
        const bool digits = token.endsWith(u'd');
        const QChar width = token.size() == 3 ? token.at(1) : QChar(u'1');
        if (width != u'1') {
            const QString single = digits ? QStringLiteral("%1d") : QStringLiteral("%1c");
            return EvalMatchURL(ReplaceFirst(text, token, single.repeated(width.digitValue())), sink);
        }
        // A false from the sink at any depth ends the whole expansion at once.
        for (const QChar value : digits ? kDigits : kLetters) {
            if (!EvalMatchURL(ReplaceFirst(text, token, QString(value)), sink)) {
                return false;
            }
        }
        return true;
    }
    // Reached for a '%' with no token after it, such as "%20", which goes to the sink as it
    // stands.
    return sink(text);
}

} // namespace VmMultiloadPattern
