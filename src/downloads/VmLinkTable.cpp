#include "downloads/VmLinkTable.h"

#include <QUrl>

using namespace Qt::StringLiterals;

const QList<VmLinkTable::TagPair>& VmLinkTable::TagPairs() {
    static const QList<TagPair> pairs = {
        {u"href=\""_s, u"\""_s},        {u"img src=\""_s, u"\""_s}, {u"background=\""_s, u"\""_s},
        {u"<link>"_s, u"</link>"_s},    {u"<url>"_s, u"</url>"_s},  {u"codebase=\""_s, u"\""_s},
        {u"pluginspace=\""_s, u"\""_s}, {u"xmlns=\""_s, u"\""_s},   {u"url(\""_s, u"\""_s},
        {u"embed src=\""_s, u"\""_s},
    };
    return pairs;
}

QString VmLinkTable::Resolve(const QString& pageURL, const QString& link) {
    if (link.contains(u"://"_s) || link.contains(u"mailto:"_s, Qt::CaseInsensitive) ||
        link.contains(u"aim:"_s, Qt::CaseInsensitive)) {
        return link;
    }
    // Browsers read "a.html", "../a.html" and "/a.html" against the page's folder or its host's root;
    // gluing them to the page URL itself gives addresses that do not exist.
    return QUrl(pageURL).resolved(QUrl(link)).toString();
}

void VmLinkTable::AddLinksInArray(const QString& pageURL, const QString& page, const TagPair& pair) {
    const qsizetype firstNew = myEntries.size();
    qsizetype from = 0;
    for (;;) {
        const qsizetype start = page.indexOf(pair.start, from, Qt::CaseInsensitive);
        if (start < 0) {
            break;
        }
        const qsizetype begin = start + pair.start.size();
        const qsizetype end = page.indexOf(pair.end, begin, Qt::CaseInsensitive);
        if (end < 0) {
            break;
        }
        from = end + pair.end.size();
        if (end - begin > kMaxLinkLength) {
            continue;
        }
        const QString resolved = Resolve(pageURL, page.mid(begin, end - begin));
        const QString key = resolved.toCaseFolded();
        if (!myIndex.contains(key)) {
            myIndex.insert(key, myEntries.size());
            myEntries.append({resolved, false, false});
        }
    }
    // Keys that were there before this scan went through the same clean-up when they were added.
    for (qsizetype i = firstNew; i < myEntries.size(); ++i) {
        Entry& entry = myEntries[i];
        if (entry.link.startsWith(u"javascript:"_s, Qt::CaseInsensitive)) {
            myIndex.remove(entry.link.toCaseFolded());
            entry.removed = true;
        }
    }
}

void VmLinkTable::AddLinksOfPage(const QString& pageURL, const QByteArray& body) {
    const QString page = QString::fromUtf8(body);
    for (const TagPair& pair : TagPairs()) {
        AddLinksInArray(pageURL, page, pair);
    }
}

void VmLinkTable::SetChecked(const QString& link, bool checked) {
    const auto found = myIndex.constFind(link.toCaseFolded());
    if (found != myIndex.constEnd()) {
        myEntries[*found].checked = checked;
    }
}

bool VmLinkTable::IsChecked(const QString& link) const {
    const auto found = myIndex.constFind(link.toCaseFolded());
    return found != myIndex.constEnd() && myEntries[*found].checked;
}

QStringList VmLinkTable::Links() const {
    QStringList links;
    links.reserve(myIndex.size());
    for (const Entry& entry : myEntries) {
        if (!entry.removed) {
            links.append(entry.link);
        }
    }
    return links;
}
