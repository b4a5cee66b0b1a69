#pragma once

#include "model/VmDictionary.h"
#include "model/XMLDictionary.h"

#include <QColor>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QString>
#include <QVarLengthArray>

#include <memory>
#include <vector>

class VmUrlManager;

// One link of a collection: its address and six further properties, addressed by the keys "1" to "7", the
// kind of link derived from the address, and the property dictionary in which documents and peers carry it.
// Records are shared by reference (std::shared_ptr): the store, a window's rows, the URL editor and a queued
// download work on one object. A record tells the stores that hold it when its address changes, so that
// their address look-ups stay right; it never marks anything dirty.
class VmURL {
public:
    VmURL();
    explicit VmURL(const QString& address);
    VmURL(const QString& address, const QString& title, const QString& keywords);
    // The fourth text is accepted and not stored.
    VmURL(const QString& address, const QString& title, const QString& keywords, const QString& unused);
    explicit VmURL(const VmDictionary& properties);
    // The same from a record read without a dictionary; the texts are moved out of it.
    explicit VmURL(XMLDictionary::TextRecord&& properties);
    // A record for a local file: its file URL, its name as title; an empty record without a file.
    explicit VmURL(const QFileInfo& file);
    ~VmURL();
    VmURL(const VmURL&) = delete;
    VmURL& operator=(const VmURL&) = delete;

    // Keys "1" to "6"; any other key, "7" included, reads empty and is not written.
    QString GetProperty(const QString& key) const;
    void SetProperty(const QString& key, QString value);
    QColor GetColorProperty(const QString& key) const;
    void SetColorProperty(const QString& key, const QColor& colour);
    // Key "7", the quick-jump flag; any other key reads false and is not written.
    bool GetBooleanProperty(const QString& key) const;
    void SetBooleanProperty(const QString& key, bool value);

    // The whole address, unchanged.
    QString GetFileExtension() const;
    // Kinds 1 to 10; see the kind lists in VmURL.cpp.
    bool IsURLKind(qint32 kind) const;
    // The first of the kinds 2, 1, 4, 3, 5 the address has, else -1.
    qint32 GetURLKind() const;
    bool IsArchivedFile() const;
    bool IsDownloadable() const;
    bool IsQTMedia() const;
    bool IsRealURL() const;
    // The name a download of the link is saved under: the text after the last "/", or "New File".
    QString GetFileName() const;
    // The text between "://" and the next "/" (or the end of the address).
    QString GetHostName() const;

    // Opens the registered URL editor on this record; true when the user saved into it.
    bool StartEdit();

    // A new dictionary of all seven properties.
    VmDictionary GetAsDictionary() const;
    // The same as (key, text) pairs, in the same order, into an emptied list.
    void GetAsTextRecord(XMLDictionary::TextRecord& properties) const;
    std::shared_ptr<VmURL> Clone() const;

    // The address and the keywords folded for comparisons without regard to case.
    const QString& FoldedAddress() const { return myFoldedURL; }
    const QString& FoldedKeywords() const { return myFoldedKeywords; }
    // qHash of the folded address.
    size_t AddressHash() const { return myAddressHash; }

private:
    friend class VmUrlManager;
    void Init(const QString& address, const QString& title, const QString& keywords);
    void ApplyEntry(const QString& key, QString value);
    static QString StripURLString(const QString& text);
    static int LastOccurenceOfStr(const QString& base, const QString& search);

    QString myPropKeywords;
    QString myPropLastDownload;
    QString myPropRelatedTo;
    QString myPropTextColor;
    QString myPropTitle;
    QString myPropURL;
    QString myPropQuickJump;

    QString myFoldedURL;
    QString myFoldedKeywords;
    size_t myAddressHash = qHash(QString());
    // The stores that hold this record, told of address changes.
    QVarLengthArray<VmUrlManager*, 1> myStores;
};

using VmURLPtr = std::shared_ptr<VmURL>;
using VmURLList = QList<VmURLPtr>;
