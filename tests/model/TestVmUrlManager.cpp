/*
 * Tests VmUrlManager, the store of shared VmURL records and VmCategory groups. The tests cover the
 * default collection, case-folded uniqueness, which operations set the changed flag, and repeated
 * records. Address look-ups must follow edits made directly on a held record and stop once it
 * leaves. Group queries work by exact name or folder prefix, on small and very long lists, and
 * null records and bad indexes are handled. Two tests drive random or scripted steps and compare
 * the store after each step with a plain list scanned in order.
 */
#include "model/VmUrlManager.h"

#include "support/VmPlatformRecorders.h"
#include "support/VmScriptedDialogs.h"
#include "support/VmTestPrograms.h"

#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

// The collection store: the default collection, uniqueness, the changed flag, look-ups that follow edits
// made in place, and Smart Group queries.
class TestVmUrlManager : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void newStores();
    void defaultCollection();
    void uniqueness_data();
    void uniqueness();
    void dirtyRules_data();
    void dirtyRules();
    void duplicatesAndDeletion();
    void addressEditedInPlace();
    void recordOutlivesItsStore();
    void lookUpsFollowEveryChange();
    void repeatedAddresses_data();
    void repeatedAddresses();
    void groupQueries();
    void largeFolderInOrder_data();
    void largeFolderInOrder();
    void folderNames();
    void fileLinks();
    void missingObjects();
};

namespace {
// Gives the address texts ("1") of a list in order, so lists can be compared by content.
QStringList Addresses(const VmURLList& urls) {
    QStringList addresses;
    for (const VmURLPtr& url : urls)
        addresses.append(url->GetProperty(u"1"_s));
    return addresses;
}

// Runs from 0 up to GetNrOfCategories inclusive, because that count is the highest index: 16 for
// the 17 default groups, 0 for a store holding only "All URLs", -1 when empty.
QStringList GroupNames(const VmUrlManager& store) {
    QStringList names;
    for (int i = 0; i <= store.GetNrOfCategories(); ++i)
        names.append(store.GetCategoryUsingIndex(i)->GetProperty(u"1"_s));
    return names;
}
} // namespace

// Even a store built with false holds one group, "All URLs" with pattern "*", at index 0. It has
// no links, so the count is -1.
void TestVmUrlManager::newStores() {
    VmUrlManager plain(false);
    QCOMPARE(plain.GetNrOfCategories(), 0);
    QCOMPARE(plain.GetNrOfURLs(), -1);
    QCOMPARE(plain.GetFirstCategoryName(), u"All URLs"_s);
    QCOMPARE(plain.GetCategoryUsingIndex(0)->GetProperty(u"2"_s), u"*"_s);
    QVERIFY(!plain.IsDirty());
    QVERIFY(!plain.IsSharing());
    QVERIFY(plain.GetAllQuickJumpLinks().isEmpty());
    plain.SetDirty();
    // ReInitClass removes that group too and clears the changed flag set just before.
    plain.ReInitClass();
    QCOMPARE(plain.GetNrOfCategories(), -1);
    QCOMPARE(plain.GetFirstCategoryName(), QString());
    QVERIFY(!plain.IsDirty());
}

// Built with true, the store holds 17 groups and 17 links (highest index 16) without being marked
// changed. Group names are kept exactly, trailing blanks included.
void TestVmUrlManager::defaultCollection() {
    VmUrlManager store(true);
    QCOMPARE(store.GetNrOfCategories(), 16);
    QCOMPARE(store.GetNrOfURLs(), 16);
    QVERIFY(!store.IsDirty());
    QCOMPARE(
        GroupNames(store),
        QStringList({u"All URLs"_s, u"Email Adressen"_s, u"Online/HTTP Files"_s, u"Online/RSS Files"_s,
                     u"Online/Google "_s, u"Online/FTP Files"_s, u"Documents/PDF Files"_s,
                     u"Archives/Mac Downloads Files"_s, u"Documents/SIT Files"_s, u"Archives/DMG Files"_s,
                     u"By Type/Movies Files"_s, u"Documents/Images Files"_s, u"Mac/OS X Files"_s,
                     u"Mac/OS 9 Files"_s, u"Velmorat "_s, u"Local Files"_s, u"Apple "_s}));
    QCOMPARE(store.GetCategoryUsingIndex(10)->GetProperty(u"2"_s),
             u".mov,.qt,.movie,.moov,.wmf,.mp3,.avi,.mpeg,.mpg,,.aiff"_s);
    QCOMPARE(store.GetCategoryUsingIndex(12)->GetProperty(u"3"_s), u"OS X"_s);
    // No default group's dictionary has key "4".
    for (int i = 0; i <= 16; ++i)
        QVERIFY(!store.GetCategoryUsingIndex(i)->GetDictionary().HasKey(u"4"_s));
    // GetCategoryByName ignores case but not blanks: a name without its trailing blank is not
    // found, while the same name in other case with the blank finds index 16.
    QVERIFY(!store.GetCategoryByName(u"Apple"_s));
    QCOMPARE(store.GetCategoryByName(u"apple "_s), store.GetCategoryUsingIndex(16));

    for (int i = 0; i <= 16; ++i) {
        const VmURLPtr url = store.GetUrlUsingIndex(i);
        QVERIFY(!store.IsNewURL(url));
        QCOMPARE(url->GetProperty(u"5"_s), u"Never"_s);
        QCOMPARE(url->GetProperty(u"2"_s), QString());
        QCOMPARE(url->GetProperty(u"6"_s), QString());
        QCOMPARE(url->GetProperty(u"1"_s).startsWith(u"http://"_s), i != 1);
    }
    QCOMPARE(store.GetUrlUsingIndex(0)->GetProperty(u"3"_s), u"Velmorat - fine OS X software"_s);
    QCOMPARE(store.GetUrlUsingIndex(15)->GetProperty(u"4"_s),
             u"TopRated,Easy,Digital,Photo,Print,Web,Slide,Movie"_s);
    QVERIFY(store.GetAllQuickJumpLinks().isEmpty());

    const auto listed = [&](const QString& name) {
        VmURLList urls;
        store.GetURLsForCategoryNamed(name, urls);
        return urls;
    };
    // Expected results are slices of the store in store order: every link but index 1, then
    // indexes 0 to 4, 5 to 12 and 9 to 11.
    VmURLList everyButMail = store.URLs();
    everyButMail.removeAt(1);
    QCOMPARE(listed(u"Online/HTTP Files"_s), everyButMail);
    QCOMPARE(listed(u"Email Adressen"_s), VmURLList({store.GetUrlUsingIndex(1)}));
    QCOMPARE(listed(u"Velmorat "_s), store.URLs().mid(0, 5));
    QCOMPARE(listed(u"Apple "_s), store.URLs().mid(5, 8));
    QCOMPARE(listed(u"Online/RSS Files"_s), store.URLs().mid(9, 3));
    // Folder names are the parts before "/" of the group names, each once, in order of first
    // appearance; names without "/" contribute none.
    QCOMPARE(store.GetCategoriesFolderNames(),
             QStringList({u"Online"_s, u"Documents"_s, u"Archives"_s, u"By Type"_s, u"Mac"_s}));
}

// IsNewURL compares the case-folded address with trailing carriage returns removed. A trailing
// blank makes it a new address, and empty or blank-only text is never new, so it is never
// appended.
void TestVmUrlManager::uniqueness_data() {
    QTest::addColumn<QString>("candidate");
    QTest::addColumn<bool>("isNew");
    QTest::newRow("same") << u"http://a.example/x"_s << false;
    QTest::newRow("other case") << u"HTTP://A.example/X"_s << false;
    QTest::newRow("trailing carriage returns") << u"http://a.example/x\r\r"_s << false;
    QTest::newRow("trailing blank") << u"http://a.example/x "_s << true;
    QTest::newRow("other") << u"http://b.example/"_s << true;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("blanks") << u" \t "_s << false;
}

void TestVmUrlManager::uniqueness() {
    QFETCH(QString, candidate);
    QFETCH(bool, isNew);
    VmUrlManager store;
    // SafeAppendUrl adds the record without marking the store changed.
    store.SafeAppendUrl(std::make_shared<VmURL>(u"http://a.example/x"_s));
    QVERIFY(!store.IsDirty());
    QCOMPARE(store.IsNewURL(candidate), isNew);
    QCOMPARE(store.IsNewURL(std::make_shared<VmURL>(candidate)), isNew);
    // GetUrlUsingURL takes the text as it is: trailing carriage returns are not stripped there.
    const bool found = !isNew && !candidate.trimmed().isEmpty() && !candidate.endsWith(u'\r');
    QCOMPARE(bool(store.GetUrlUsingURL(candidate)), found);
    // AppendUrlIfNew appends and marks changed only for a new address; afterwards the highest
    // index is 1, meaning two links.
    store.AppendUrlIfNew(candidate);
    QCOMPARE(store.GetNrOfURLs(), isNew ? 1 : 0);
    QCOMPARE(store.IsDirty(), isNew);
}

// Each operation runs on a clean and on a changed store. Operations that alter links or groups end
// changed, those that alter nothing keep the starting state, and ReInitClass always ends clean.
// DeleteAllURLs keeps the starting state although it empties the links.
void TestVmUrlManager::dirtyRules_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<bool>("startDirty");
    QTest::addColumn<bool>("endDirty");
    for (bool start : {false, true}) {
        const char* prefix = start ? "dirty: " : "clean: ";
        const auto row = [&](const char* name, bool end) {
            QTest::newRow(qPrintable(QString::fromLatin1(prefix) + QString::fromLatin1(name)))
                << QString::fromLatin1(name) << start << end;
        };
        row("AppendUrl text", true);
        row("AppendUrl record", true);
        row("AppendUrlIfNew new", true);
        // The known address in capitals is not new, so nothing is added.
        row("AppendUrlIfNew known", start);
        row("AppendUrlIfNew blank", start);
        row("SafeAppendUrl", start);
        row("DeleteURL known", true);
        row("DeleteURL missing", start);
        // A clone has the same address but is another object, so deleting it by record removes
        // nothing.
        row("DeleteURL record not held", start);
        row("DeleteAllURLs", start);
        // Adding a group marks the store changed even when its name repeats an existing one.
        row("AddCategory", true);
        // DeleteCategory finds the name ignoring case.
        row("DeleteCategory known", true);
        row("DeleteCategory missing", start);
        row("ReInitClass", false);
        row("queries", start);
    }
}

void TestVmUrlManager::dirtyRules() {
    QFETCH(QString, operation);
    QFETCH(bool, startDirty);
    QFETCH(bool, endDirty);
    // The default collection guarantees that index 3 exists and that "known" is held.
    VmUrlManager store(true);
    if (startDirty)
        store.SetDirty();
    const QString known = store.GetUrlUsingIndex(3)->GetProperty(u"1"_s);
    if (operation == u"AppendUrl text")
        store.AppendUrl(known);
    else if (operation == u"AppendUrl record")
        store.AppendUrl(store.GetUrlUsingIndex(0));
    else if (operation == u"AppendUrlIfNew new")
        store.AppendUrlIfNew(u"http://new.example/"_s);
    else if (operation == u"AppendUrlIfNew known")
        store.AppendUrlIfNew(known.toUpper());
    else if (operation == u"AppendUrlIfNew blank")
        store.AppendUrlIfNew(u"   "_s);
    else if (operation == u"SafeAppendUrl")
        store.SafeAppendUrl(std::make_shared<VmURL>(u"http://new.example/"_s));
    else if (operation == u"DeleteURL known")
        store.DeleteURL(known);
    else if (operation == u"DeleteURL missing")
        store.DeleteURL(u"http://missing.example/"_s);
    else if (operation == u"DeleteURL record not held")
        store.DeleteURL(store.GetUrlUsingIndex(3)->Clone());
    else if (operation == u"DeleteAllURLs")
        store.DeleteAllURLs();
    else if (operation == u"AddCategory")
        store.AddCategory(std::make_shared<VmCategory>(u"All URLs"_s));
    else if (operation == u"DeleteCategory known")
        store.DeleteCategory(u"ALL URLS"_s);
    else if (operation == u"DeleteCategory missing")
        store.DeleteCategory(u"Apple"_s);
    else if (operation == u"ReInitClass")
        store.ReInitClass();
    else if (operation == u"queries") {
        VmURLList urls;
        store.GetURLsForCategoryNamed(u"Online/"_s, urls);
        store.GetCategoriesFolderNames();
        store.GetAllQuickJumpLinks();
        store.FindURLForPoperty(u"3"_s, u"Apple Hot News"_s);
        store.IsNewURL(known);
    }
    QCOMPARE(store.IsDirty(), endDirty);
    // DeleteAllURLs empties the links (highest index -1) but keeps all 17 groups.
    if (operation == u"DeleteAllURLs") {
        QCOMPARE(store.GetNrOfURLs(), -1);
        QCOMPARE(store.GetNrOfCategories(), 16);
    }
}

void TestVmUrlManager::duplicatesAndDeletion() {
    VmUrlManager store;
    store.AppendUrl(u"http://a/"_s);
    store.AppendUrl(u"http://b/"_s);
    store.AppendUrl(u"HTTP://A/"_s);
    const VmURLPtr first = store.GetUrlUsingIndex(0);
    const VmURLPtr second = store.GetUrlUsingIndex(2);
    QCOMPARE(store.GetUrlUsingURL(u"http://a/"_s), first);
    QCOMPARE(store.FindURLForPoperty(u"1"_s, u"http://A/"_s), first);
    QCOMPARE(store.FindURLForPoperty(u"5"_s, u"never"_s), first);
    QVERIFY(!store.FindURLForPoperty(u"3"_s, u"x"_s));
    store.DeleteURL(u"http://a/"_s);
    QCOMPARE(store.URLs(), VmURLList({store.GetUrlUsingIndex(0), second}));
    QCOMPARE(store.GetUrlUsingURL(u"http://a/"_s), second);
    // The same object twice: deleting it removes its first occurrence only.
    store.AppendUrl(second);
    QCOMPARE(Addresses(store.URLs()), QStringList({u"http://b/"_s, u"HTTP://A/"_s, u"HTTP://A/"_s}));
    // The first occurrence goes, leaving [b, A] with the same object at index 1. The second
    // deletion removes it, after which the address is new again.
    store.DeleteURL(second);
    QCOMPARE(store.URLs().size(), 2);
    QCOMPARE(store.GetUrlUsingIndex(1), second);
    store.DeleteURL(second);
    QVERIFY(!store.GetUrlUsingURL(u"http://a/"_s));
    QVERIFY(store.IsNewURL(u"http://a/"_s));
}

// An address changed through SetProperty on a held record updates the store: the old address is no
// longer found and counts as new, and the new one is found in any case.
void TestVmUrlManager::addressEditedInPlace() {
    VmUrlManager store;
    VmUrlManager other;
    store.AppendUrl(u"http://one/"_s);
    store.AppendUrl(u"http://two/"_s);
    store.AppendUrl(u"http://three/"_s);
    const VmURLPtr two = store.GetUrlUsingIndex(1);
    const VmURLPtr three = store.GetUrlUsingIndex(2);
    // The third record is held by both stores, so edits to it must reach each.
    other.AppendUrl(three);

    two->SetProperty(u"1"_s, u"http://renamed/"_s);
    QVERIFY(!store.GetUrlUsingURL(u"http://two/"_s));
    QVERIFY(store.IsNewURL(u"http://two/"_s));
    QCOMPARE(store.GetUrlUsingURL(u"HTTP://RENAMED/"_s), two);

    // A later link renamed to an earlier one's address: look-ups still answer in list order.
    three->SetProperty(u"1"_s, u"http://one/"_s);
    // Index 0 and the renamed record now share an address; the earlier one answers in this store,
    // while the other store holds only the renamed record.
    QCOMPARE(store.GetUrlUsingURL(u"http://one/"_s), store.GetUrlUsingIndex(0));
    QCOMPARE(other.GetUrlUsingURL(u"http://one/"_s), three);
    // Deleting by address removes index 0, which leaves the renamed record as the answer.
    store.DeleteURL(u"http://one/"_s);
    QCOMPARE(store.GetUrlUsingURL(u"http://one/"_s), three);
    // An earlier link renamed to a later one's address comes first.
    two->SetProperty(u"1"_s, u"http://ONE/"_s);
    QCOMPARE(store.GetUrlUsingURL(u"http://one/"_s), two);
    store.DeleteURL(two);
    QCOMPARE(store.GetUrlUsingURL(u"http://one/"_s), three);
    // A record that left the store no longer reaches it.
    two->SetProperty(u"1"_s, u"http://gone/"_s);
    QVERIFY(!store.GetUrlUsingURL(u"http://gone/"_s));
    // After DeleteAllURLs this store no longer follows the record, but the other store, which
    // still holds it, does.
    store.DeleteAllURLs();
    three->SetProperty(u"1"_s, u"http://after/"_s);
    QVERIFY(!store.GetUrlUsingURL(u"http://after/"_s));
    QCOMPARE(other.GetUrlUsingURL(u"http://after/"_s), three);
}

// A record kept by the caller stays usable after its store is destroyed.
void TestVmUrlManager::recordOutlivesItsStore() {
    VmURLPtr url;
    {
        VmUrlManager store;
        store.AppendUrl(u"http://a/"_s);
        url = store.GetUrlUsingIndex(0);
    }
    url->SetProperty(u"1"_s, u"http://b/"_s); // must not reach the destroyed store
    QCOMPARE(url->GetProperty(u"1"_s), u"http://b/"_s);
}

// Random appends, repeats, deletions (one, by address, many at once) and address edits, on two stores that
// share records: after each step the list and every look-up answer what a plain list scanned in order says.
void TestVmUrlManager::lookUpsFollowEveryChange() {
    // A fixed seed makes the run repeat exactly, so a failure message naming the step can be
    // reproduced.
    quint32 seed = 11;
    const auto next = [&seed](quint32 range) {
        // The low bits of this generator repeat with short periods, so the bits above the lowest
        // eight are used.
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % range;
    };
    const auto address = [&](quint32 i) {
        const QString text = u"http://host"_s + QString::number(i) + u".example/"_s;
        // Each address comes in either case at random, so the same host appears in two spellings
        // that fold alike.
        return next(2) ? text : text.toUpper();
    };
    // With 60 addresses over 1500 steps, addresses repeat often within a list.
    constexpr quint32 kAddresses = 60;
    VmUrlManager stores[2];
    VmURLList expected[2];
    // The reference answer: the first record in list order whose folded address equals the folded
    // text, or null.
    const auto firstOf = [](const VmURLList& list, const QString& text) -> VmURLPtr {
        const QString folded = text.toCaseFolded();
        for (const VmURLPtr& url : list) {
            if (url->FoldedAddress() == folded)
                return url;
        }
        return nullptr;
    };
    for (int step = 0; step < 1500; ++step) {
        const int s = int(next(2));
        VmUrlManager& store = stores[s];
        VmURLList& list = expected[s];
        // When the chosen store is empty, records are taken from the other store's list. This
        // makes stores share records and lets deletions name records not held, in which case the
        // mirror's removeOne does nothing as well.
        const VmURLList& either = list.isEmpty() ? expected[1 - s] : list;
        // Choices 0 and 1 append a new record, 2 repeats a record, 3 deletes by address, 4 deletes
        // one record, 5 deletes several at once, 6 edits an address, and 7 checks IsNewURL before
        // AppendUrlIfNew.
        switch (next(8)) {
        case 0:
        case 1: {
            const auto url = std::make_shared<VmURL>(address(next(kAddresses)));
            store.AppendUrl(url);
            list.append(url);
            break;
        }
        case 2:
            if (!either.isEmpty()) {
                const VmURLPtr url = either.at(next(quint32(either.size())));
                store.AppendUrl(url);
                list.append(url);
            }
            break;
        case 3: {
            const QString text = address(next(kAddresses));
            store.DeleteURL(text);
            // Mirrors DeleteURL by address: only the first matching record leaves the list.
            if (const VmURLPtr url = firstOf(list, text))
                list.removeAt(list.indexOf(url));
            break;
        }
        case 4:
            if (!either.isEmpty()) {
                const VmURLPtr url = either.at(next(quint32(either.size())));
                store.DeleteURL(url);
                // removeOne drops the first occurrence of the pointer, as DeleteURL by record
                // does.
                list.removeOne(url);
            }
            break;
        case 5:
            if (!either.isEmpty()) {
                VmURLList doomed;
                // Zero to four records, possibly the same one more than once; the test expects one
                // occurrence removed per entry.
                for (quint32 i = next(5); i-- > 0;)
                    doomed.append(either.at(next(quint32(either.size()))));
                store.DeleteURLs(doomed);
                for (const VmURLPtr& url : doomed)
                    list.removeOne(url);
            }
            break;
        case 6:
            if (!either.isEmpty())
                either.at(next(quint32(either.size())))->SetProperty(u"1"_s, address(next(kAddresses)));
            break;
        default: {
            const QString text = address(next(kAddresses));
            const bool known = firstOf(list, text) != nullptr;
            QCOMPARE(store.IsNewURL(text), !known);
            store.AppendUrlIfNew(text);
            if (!known)
                list.append(store.URLs().last());
            break;
        }
        }
        for (int t = 0; t < 2; ++t) {
            QCOMPARE(stores[t].URLs(), expected[t]);
            for (quint32 i = 0; i < kAddresses; ++i) {
                const QString text = address(i);
                const VmURLPtr first = firstOf(expected[t], text);
                if (stores[t].GetUrlUsingURL(text) != first)
                    QFAIL(qPrintable(u"step "_s + QString::number(step) + u": "_s + text));
            }
        }
    }
}

void TestVmUrlManager::repeatedAddresses_data() {
    // Links by letter: "a" is http://a.example/, "A" the same address in capitals. Steps: "+a" appends a new
    // link, "*2" appends the record at position 2 again, "-a" deletes by address, "#2" deletes the record at
    // position 2, "~0,2" deletes the records at these positions at once, "2=b" edits the address at 2.
    QTest::addColumn<QStringList>("links");
    QTest::addColumn<QStringList>("steps");
    // Traced: a, A, b, a; "-a" removes index 0, "-A" removes the next fold match, leaving b, a;
    // "-a" leaves b; the last "-a" matches nothing.
    QTest::newRow("first of repeats deleted by address")
        << QStringList{u"a"_s, u"A"_s, u"b"_s, u"a"_s} << QStringList{u"-a"_s, u"-A"_s, u"-a"_s, u"-a"_s};
    QTest::newRow("first of repeats deleted by record")
        << QStringList{u"a"_s, u"b"_s, u"A"_s, u"a"_s} << QStringList{u"#0"_s, u"#1"_s, u"#1"_s};
    QTest::newRow("a later repeat deleted by record")
        << QStringList{u"a"_s, u"a"_s, u"A"_s, u"a"_s} << QStringList{u"#2"_s, u"#2"_s, u"#0"_s};
    QTest::newRow("repeats deleted at once, one named twice")
        << QStringList{u"a"_s, u"b"_s, u"a"_s, u"A"_s, u"b"_s, u"a"_s} << QStringList{u"~0,3,3,4"_s, u"~1"_s};
    QTest::newRow("every repeat deleted at once, then added again")
        << QStringList{u"a"_s, u"A"_s, u"a"_s} << QStringList{u"~2,0,1"_s, u"+A"_s, u"+a"_s};
    // Traced: *0 twice gives a0, b, a2, a0, a0; "~3" removes one occurrence of a0, the first,
    // leaving b, a2, a0, a0; "-a" then removes a2.
    QTest::newRow("record held twice among repeats")
        << QStringList{u"a"_s, u"b"_s, u"a"_s}
        << QStringList{u"*0"_s, u"*0"_s, u"~3"_s, u"-a"_s, u"*1"_s, u"~1"_s, u"1=c"_s, u"~1,1"_s, u"-c"_s};
    QTest::newRow("first repeat edited away and back")
        << QStringList{u"a"_s, u"A"_s, u"a"_s} << QStringList{u"0=b"_s, u"-a"_s, u"1=a"_s, u"0=a"_s, u"#1"_s};
    QTest::newRow("later link edited to an earlier repeated address")
        << QStringList{u"a"_s, u"b"_s, u"c"_s, u"a"_s} << QStringList{u"2=a"_s, u"#0"_s, u"1=A"_s, u"-a"_s};
    QTest::newRow("first of one address edited to another repeated one")
        << QStringList{u"a"_s, u"b"_s, u"a"_s, u"b"_s} << QStringList{u"0=b"_s, u"-b"_s, u"2=a"_s, u"-b"_s};
    QTest::newRow("record held twice edited")
        << QStringList{u"a"_s, u"b"_s, u"a"_s}
        << QStringList{u"*0"_s, u"*0"_s, u"#0"_s, u"2=c"_s, u"-c"_s, u"1=B"_s, u"-b"_s, u"1=a"_s};
    QTest::newRow("case edited only")
        << QStringList{u"a"_s, u"a"_s} << QStringList{u"1=A"_s, u"0=A"_s, u"-a"_s};
    QTest::newRow("appended after removals")
        << QStringList{u"a"_s, u"a"_s, u"b"_s}
        << QStringList{u"#0"_s, u"+a"_s, u"+A"_s, u"*1"_s, u"-a"_s, u"-a"_s};
}

// Links that share an address, each step checked against a plain list scanned in order: the list, look-ups
// by address (the first in the list), whether an address is new, "All URLs" (each record once), and records
// that left, whose later edits no longer reach the store. The collection is made by appending and by reading
// a peer's texts, and what it holds in the end reads back the same.
void TestVmUrlManager::repeatedAddresses() {
    QFETCH(QStringList, links);
    QFETCH(QStringList, steps);
    const auto address = [](QStringView letter) {
        const QString text = u"http://"_s + letter.toString().toLower() + u".example/"_s;
        // A capital letter upper-cases the whole address, so "A" and "a" fold to the same text.
        return letter.front().isUpper() ? text.toUpper() : text;
    };
    const QStringList letters{u"a"_s, u"b"_s, u"c"_s, u"A"_s, u"B"_s, u"C"_s};
    // The first pass builds the store by appending; the second saves a peer and loads its data, so
    // loaded records must behave like appended ones.
    for (const bool read : {false, true}) {
        VmUrlManager store;
        if (read) {
            VmUrlManager written;
            for (const QString& letter : std::as_const(links))
                written.AppendUrl(address(letter));
            QByteArray urls;
            QByteArray categories;
            QVERIFY(written.SaveToData(urls, categories));
            QCOMPARE(store.LoadFromData(urls, categories), VmDocumentOutcome::Read);
        } else {
            for (const QString& letter : std::as_const(links))
                store.AppendUrl(address(letter));
        }
        VmURLList list = store.URLs();
        QCOMPARE(list.size(), links.size());
        // Every record that was ever in the list, by pointer, so the ones that left can be edited
        // at the end.
        QHash<VmURL*, VmURLPtr> seen;
        const auto check = [&](const QString& step) {
            QCOMPARE(store.URLs(), list);
            for (const QString& letter : letters) {
                const QString text = address(letter);
                VmURLPtr first;
                for (const VmURLPtr& url : std::as_const(list)) {
                    if (url->FoldedAddress() == text.toCaseFolded()) {
                        first = url;
                        break;
                    }
                }
                // QFAIL carries the step and the letter, which a bare comparison would not show.
                if (store.GetUrlUsingURL(text) != first || store.IsNewURL(text) != !first)
                    QFAIL(qPrintable(u"after "_s + step + u", looking up "_s + letter));
            }
            // "All URLs" must list each record once, at its first position, even when the list
            // holds it twice.
            VmURLList once;
            QSet<const VmURL*> listed;
            for (const VmURLPtr& url : std::as_const(list)) {
                if (!listed.contains(url.get())) {
                    listed.insert(url.get());
                    once.append(url);
                }
            }
            VmURLList all;
            store.GetURLsForCategoryNamed(u"All URLs"_s, all);
            QCOMPARE(all, once);
            for (const VmURLPtr& url : std::as_const(list))
                seen.insert(url.get(), url);
        };
        check(u"loading"_s);
        for (const QString& step : std::as_const(steps)) {
            const QStringView rest = QStringView(step).mid(1);
            if (step.startsWith(u'+')) {
                store.AppendUrl(address(rest));
                list.append(store.URLs().last());
            } else if (step.startsWith(u'*')) {
                const VmURLPtr url = list.at(rest.toInt());
                store.AppendUrl(url);
                list.append(url);
            } else if (step.startsWith(u'-')) {
                store.DeleteURL(address(rest));
                // Mirrors deletion by address: only the first record whose folded address matches
                // is erased.
                const auto first = std::find_if(list.cbegin(), list.cend(), [&](const VmURLPtr& url) {
                    return url->FoldedAddress() == address(rest).toCaseFolded();
                });
                if (first != list.cend())
                    list.erase(first);
            } else if (step.startsWith(u'#')) {
                const VmURLPtr url = list.at(rest.toInt());
                store.DeleteURL(url);
                list.removeOne(url);
            } else if (step.startsWith(u'~')) {
                VmURLList doomed;
                for (const QStringView position : rest.split(u','))
                    doomed.append(list.at(position.toInt()));
                store.DeleteURLs(doomed);
                for (const VmURLPtr& url : std::as_const(doomed))
                    list.removeOne(url);
            } else {
                const auto parts = QStringView(step).split(u'=');
                // "i=x" edits the record at position i directly, not through the store.
                list.at(parts.at(0).toInt())->SetProperty(u"1"_s, address(parts.at(1)));
            }
            check(step);
        }

        QByteArray urls;
        QByteArray categories;
        // The save and load round trip must keep every address in order, repeats included.
        QVERIFY(store.SaveToData(urls, categories));
        VmUrlManager again;
        QCOMPARE(again.LoadFromData(urls, categories), VmDocumentOutcome::Read);
        QCOMPARE(Addresses(again.URLs()), Addresses(list));

        // Records that left the list no longer reach the store; those still in it do.
        for (const VmURLPtr& url : std::as_const(list))
            seen.remove(url.get());
        for (const VmURLPtr& url : std::as_const(seen))
            url->SetProperty(u"1"_s, u"http://gone.example/"_s);
        QVERIFY(!store.GetUrlUsingURL(u"http://gone.example/"_s));
        if (!list.isEmpty()) {
            list.last()->SetProperty(u"1"_s, u"http://moved.example/"_s);
            QCOMPARE(store.GetUrlUsingURL(u"HTTP://MOVED.EXAMPLE/"_s), list.last());
        }
    }
}

void TestVmUrlManager::groupQueries() {
    VmUrlManager store;
    // Each group takes a name, a pattern text and a third text; the queries below go by name.
    store.AddCategory(std::make_shared<VmCategory>(u"Online/HTTP Files"_s, u"http:"_s, QString()));
    store.AddCategory(std::make_shared<VmCategory>(u"Online/RSS Files"_s, u".rss"_s, QString()));
    store.AddCategory(std::make_shared<VmCategory>(u"Local"_s, u"file:"_s, u"local"_s));
    store.AppendUrl(u"ftp://x/feed.rss"_s);
    store.AppendUrl(u"http://y/feed.rss"_s);
    store.AppendUrl(u"file:///z"_s);
    store.AppendUrl(u"http://w/"_s);
    // Index 4 is the same object as index 1.
    store.AppendUrl(store.GetUrlUsingIndex(1)); // the same object twice
    const VmURLList& all = store.URLs();

    const auto listed = [&](const QString& name, VmURLList urls = {}) {
        store.GetURLsForCategoryNamed(name, urls);
        return urls;
    };
    // "All URLs" lists the repeated object once, so only the first four appear.
    QCOMPARE(listed(u"All URLs"_s), all.mid(0, 4));
    // A name ending in "/" collects, ignoring case, the groups inside that folder in group order,
    // each link once. HTTP gives 1 and 3, then RSS adds 0; 1 is already listed and the repeat at 4
    // is skipped.
    QCOMPARE(listed(u"online/"_s), VmURLList({all[1], all[3], all[0]}));
    // Without the slash the name matches no group exactly, so nothing is listed.
    QCOMPARE(listed(u"Online"_s), VmURLList());
    QCOMPARE(listed(u"Nothing"_s), VmURLList());
    QCOMPARE(listed(u"Online/RSS Files"_s), VmURLList({all[0], all[1]}));
    // Links passed in stay in front and are not listed again: [3, 2], then 1 from HTTP, then 0
    // from RSS.
    QCOMPARE(listed(u"Online/"_s, {all[3], all[2]}), VmURLList({all[3], all[2], all[1], all[0]}));

    // Without repeated records a group of every link lists the store as it stands; inside a folder after a
    // group that listed some links first, the rest follow in store order.
    VmUrlManager plain;
    plain.AddCategory(std::make_shared<VmCategory>(u"Mixed/Files"_s, u"file:"_s, QString()));
    plain.AddCategory(std::make_shared<VmCategory>(u"Mixed/Everything"_s, u"*"_s, QString()));
    plain.AppendUrl(u"http://a/"_s);
    plain.AppendUrl(u"file:///b"_s);
    plain.AppendUrl(u"mailto:c@d"_s);
    const VmURLList& stored = plain.URLs();
    VmURLList every;
    plain.GetURLsForCategoryNamed(u"mixed/everything"_s, every);
    QCOMPARE(every, stored);
    VmURLList mixed;
    plain.GetURLsForCategoryNamed(u"Mixed/"_s, mixed);
    QCOMPARE(mixed, VmURLList({stored[1], stored[0], stored[2]}));
    plain.AppendUrl(u"ftp://e/"_s);
    // The result is a copy taken at query time.
    QCOMPARE(every.size(), 3); // the listed links do not follow later changes of the store

    // Asking for one group by pointer keeps the repeat at index 4.
    VmURLList direct;
    store.GetURLsForCategory(store.GetCategoryByName(u"Online/RSS Files"_s), direct);
    QCOMPARE(direct, VmURLList({all[0], all[1], all[4]})); // no duplicate test here
    // A null group adds nothing, so the list stays at three.
    store.GetURLsForCategory(nullptr, direct);
    QCOMPARE(direct.size(), 3);

    all[2]->SetBooleanProperty(u"7"_s, true);
    all[0]->SetBooleanProperty(u"7"_s, true);
    // Quick-jump links are those with "7" set, in store order rather than the order they were set.
    QCOMPARE(store.GetAllQuickJumpLinks(), VmURLList({all[0], all[2]}));
}

void TestVmUrlManager::largeFolderInOrder_data() {
    QTest::addColumn<bool>("repeated");
    QTest::addColumn<bool>("given");
    QTest::newRow("each record once") << false << false;
    QTest::newRow("a record twice") << true << false;
    QTest::newRow("links given first") << false << true;
}

// A long list is read in slices on several threads: a folder's links must still come group by group, each
// group's in list order, every record once, after the links the caller passed, as the groups one by one give.
void TestVmUrlManager::largeFolderInOrder() {
    QFETCH(bool, repeated);
    QFETCH(bool, given);
    VmUrlManager store;
    store.AddCategory(std::make_shared<VmCategory>(u"Kinds/Feeds"_s, u".rss"_s, QString()));
    store.AddCategory(std::make_shared<VmCategory>(u"Kinds/Secure"_s, u"https:"_s, u"seven"_s));
    store.AddCategory(std::make_shared<VmCategory>(u"Other"_s, u"*"_s, QString()));
    store.AddCategory(std::make_shared<VmCategory>(u"Kinds/Everything"_s, u"*"_s, QString()));
    // 140,000 links, far more than the other tests use, to exercise the sliced reading described
    // above.
    constexpr int kLinks = 140'000;
    for (int i = 0; i < kLinks; ++i) {
        // Two of every three links are https, every fifth ends in feed.rss, and every seventh
        // carries keywords.
        const QString address = (i % 3 ? u"https://h"_s : u"http://h"_s) + QString::number(i) +
                                (i % 5 ? u".example/"_s : u".example/feed.rss"_s);
        store.AppendUrl(std::make_shared<VmURL>(address, QString(), i % 7 ? QString() : u"Seven"_s));
    }
    // The repeat of index 3 must still appear only once in the folder.
    if (repeated)
        store.AppendUrl(store.GetUrlUsingIndex(3));
    VmURLList urls;
    if (given)
        urls = {store.GetUrlUsingIndex(kLinks - 1), store.GetUrlUsingIndex(0)};

    // The reference: the links passed in, then each folder group's own result in group order,
    // skipping those already listed. "Other" lies outside the folder and is left out.
    VmURLList expected = urls;
    QSet<const VmURL*> listed;
    for (const VmURLPtr& url : std::as_const(urls))
        listed.insert(url.get());
    for (const QString& name : {u"Kinds/Feeds"_s, u"Kinds/Secure"_s, u"Kinds/Everything"_s}) {
        VmURLList hits;
        store.GetURLsForCategory(store.GetCategoryByName(name), hits);
        for (const VmURLPtr& url : std::as_const(hits)) {
            if (!listed.contains(url.get())) {
                listed.insert(url.get());
                expected.append(url);
            }
        }
    }
    store.GetURLsForCategoryNamed(u"kinds/"_s, urls);
    // "Kinds/Everything" matches every link, so the folder's total is exactly kLinks in every row.
    QCOMPARE(urls.size(), kLinks);
    QVERIFY(urls == expected);
}

// The part before the first slash is taken, compared ignoring case, and kept in the first spelling
// seen. "ONLINE/x" adds nothing, "/rooted" gives an empty name, "a/b/c" gives "a", and "Local
// Files" gives none.
void TestVmUrlManager::folderNames() {
    VmUrlManager store;
    for (const QString& name : {u"Online/HTTP Files"_s, u"Online/RSS Files"_s, u"Local Files"_s,
                                u"Mac/OS X Files"_s, u"ONLINE/x"_s, u"/rooted"_s, u"a/b/c"_s})
        store.AddCategory(std::make_shared<VmCategory>(name));
    QCOMPARE(store.GetCategoriesFolderNames(), QStringList({u"Online"_s, u"Mac"_s, QString(), u"a"_s}));
}

// The file is never created, yet it can still be added. A default QFileInfo adds nothing and
// leaves the store clean, and the same file added twice yields a single link titled by its file
// name.
void TestVmUrlManager::fileLinks() {
    QTemporaryDir dir;
    const QFileInfo file(dir.filePath(u"note.txt"_s));
    VmUrlManager store;
    store.AppendUrl(QFileInfo());
    QCOMPARE(store.GetNrOfURLs(), -1);
    QVERIFY(!store.IsDirty());
    store.AppendUrl(file);
    store.AppendUrl(file);
    QCOMPARE(store.GetNrOfURLs(), 0);
    QVERIFY(store.IsDirty());
    QCOMPARE(store.GetUrlUsingIndex(0)->GetProperty(u"3"_s), u"note.txt"_s);
}

void TestVmUrlManager::missingObjects() {
    VmUrlManager store;
    store.AppendUrl(u"http://a/"_s);
    // ReInitClass empties the list, so the same address can be appended again as index 0.
    store.ReInitClass();
    store.AppendUrl(u"http://a/"_s);
    {
        // An index outside the list stops the program with the assertion's text.
        VmScriptedDialogs dialogs;
        VmTerminatorRecorder terminator;
        VmSystemLogCapture log;
        // Index -1 and index 1, just past the only link, each return null with their own error
        // dialog and end request. Index 0 returns the link.
        QVERIFY(!store.GetUrlUsingIndex(-1));
        QVERIFY(!store.GetUrlUsingIndex(1));
        QVERIFY(store.GetUrlUsingIndex(0));
        QCOMPARE(dialogs.CountWithMessage(
                     u"Internal application error (Vm-1)\n\nPlease report an error to Velmorat!"_s),
                 1);
        QCOMPARE(dialogs.CountWithMessage(
                     u"Internal application error (Vm-2)\n\nPlease report an error to Velmorat!"_s),
                 1);
        QCOMPARE(terminator.EndNowCodes().size(), 2);
    }
    {
        // A missing group or link is reported beside the program, which goes on without it.
        VmSystemLogCapture log;
        // The flag set here is cleared by ReInitClass, which also leaves no groups.
        store.SetDirty();
        store.ReInitClass();
        // Null groups and null records are logged and not added, and IsNewURL of a null record is
        // false. Only the log entries for the null group and the null safe append are checked.
        store.AddCategory(nullptr);
        store.SafeAppendUrl(nullptr);
        store.AppendUrl(VmURLPtr());
        store.AppendUrlIfNew(VmURLPtr());
        QVERIFY(!store.IsNewURL(VmURLPtr()));
        QCOMPARE(store.GetNrOfCategories(), -1);
        QCOMPARE(store.GetNrOfURLs(), -1);
        QVERIFY(!store.IsDirty());
        QVERIFY(log.Texts().contains(u"Vorl crashed : Explanation Location UM/AC"_s));
        QVERIFY(log.Texts().contains(u"Vorl crashed : Explanation Location UM/SAU"_s));
    }
}

VORL_TEST_MAIN(TestVmUrlManager)
#include "TestVmUrlManager.moc"
