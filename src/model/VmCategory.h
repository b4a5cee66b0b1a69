#pragma once

#include "model/VmDictionary.h"

#include <QColor>
#include <QString>
#include <QStringList>
#include <QStringMatcher>

#include <vector>

#include <memory>

class VmURL;

// A Smart Group: a named filter over the links of a collection. Its properties live in one dictionary that it
// hands out by reference: "1" name ("folder/name" or a plain name), "2" URL filter ("*" for every link, else
// comma-separated substrings of the address), "3" keyword filter (comma-separated substrings of the
// keywords), "4" colour. Membership is computed on every test, from filters split once per change.
class VmCategory {
public:
    VmCategory();
    explicit VmCategory(const QString& name);
    VmCategory(const QString& name, const QString& urlFilter, const QString& keywordFilter);
    explicit VmCategory(const VmDictionary& properties);
    // Two groups never share one dictionary.
    VmCategory(const VmCategory&) = delete;
    VmCategory& operator=(const VmCategory&) = delete;

    // The value under the key as text; empty when absent.
    QString GetProperty(const QString& key) const;
    void SetProperty(const QString& key, const QString& value);
    bool MatchURL(const VmURL& url) const;

private:
    struct Matcher;

public:
    // The group's filters as they stand, to test many links without looking at the group's properties for
    // each one; valid until the group changes.
    class Filter {
    public:
        bool Matches(const VmURL& url) const;

    private:
        friend class VmCategory;
        explicit Filter(const Matcher& matcher)
            : myMatcher(&matcher) {}
        const Matcher* myMatcher;
    };
    Filter CurrentFilter() const { return Filter(CurrentMatcher()); }
    // True when the URL filter is "*", so every link belongs to the group.
    bool MatchesAll() const { return CurrentMatcher().all; }
    // Opens the registered Smart Group editor; true when the user saved into this group.
    bool StartEdit();
    // The group's own dictionary, not a copy: a change through it is a change of the group.
    VmDictionary GetDictionary() const { return myProperties; }
    // Grows with every change of the group's properties.
    quint64 Generation() const { return myProperties.Generation(); }
    void SetColorProperty(const QString& key, const QColor& colour);
    // Black when the key is absent.
    QColor GetColorProperty(const QString& key) const;

private:
    // The filters, trimmed, folded and without empty entries, for the dictionary generation they came from.
    struct Matcher {
        quint64 generation = ~quint64(0);
        bool all = false;
        std::vector<QStringMatcher> urlEntries;
        std::vector<QStringMatcher> keywordEntries;
    };
    const Matcher& CurrentMatcher() const;

    VmDictionary myProperties;
    mutable Matcher myMatcher;
};

using VmCategoryPtr = std::shared_ptr<VmCategory>;
