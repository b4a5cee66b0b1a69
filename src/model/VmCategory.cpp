/*
 * Keeps a link group's name, URL filter, keyword filter and colour as text in a VmDictionary under
 * the keys "1" to "4". Membership tests go through a Matcher cached in a mutable member.
 * CurrentMatcher rebuilds that cache whenever the dictionary's generation differs from the one it
 * was built for. A Filter holds only a pointer to that cache. StartEdit copies the properties into
 * an editor, shows it modally, and writes the edited values back only when the editor closes with
 * action 1.
 */
#include "VmCategory.h"

#include "core/VmTools.h"
#include "model/VmEditors.h"
#include "model/VmURL.h"

using namespace Qt::Literals::StringLiterals;

namespace {
const QString kKeyName = u"1"_s;
const QString kKeyURLFilter = u"2"_s;
const QString kKeyKeywordFilter = u"3"_s;
const QString kKeyColor = u"4"_s;

// Splits on commas, trims each piece, drops empty pieces and case-folds the rest. For example, "
// Foo, ,bar " gives matchers for "foo" and "bar". Matching is then a plain substring search
// against addresses and keywords that are folded the same way.
std::vector<QStringMatcher> SplitFilter(const QString& filter) {
    std::vector<QStringMatcher> entries;
    for (QStringView entry : QStringView(filter).split(u',')) {
        const QStringView trimmed = entry.trimmed();
        if (!trimmed.isEmpty())
            entries.emplace_back(trimmed.toString().toCaseFolded());
    }
    return entries;
}
} // namespace

// Keys "1" to "3" are created in that order with empty text. Key "4" stays absent, so the colour
// reads as black until one is set.
VmCategory::VmCategory()
    : VmCategory(QString(), QString(), QString()) {}

VmCategory::VmCategory(const QString& name)
    : VmCategory(name, QString(), QString()) {}

VmCategory::VmCategory(const QString& name, const QString& urlFilter, const QString& keywordFilter) {
    SetProperty(kKeyName, name);
    SetProperty(kKeyURLFilter, urlFilter);
    SetProperty(kKeyKeywordFilter, keywordFilter);
}

// Delegating first puts keys "1" to "3" first. Because keys compare without regard to case, copied
// entries with those keys replace the empty values in place. Every value is stored as its ToText
// form, so non-text kinds become text.
VmCategory::VmCategory(const VmDictionary& properties)
    : VmCategory() {
    for (qsizetype i = 0; i < properties.Count(); ++i)
        SetProperty(properties.Key(i), properties.ValueAt(i).ToText());
}

// An absent key yields a Nothing value, whose text is empty.
QString VmCategory::GetProperty(const QString& key) const {
    return myProperties.Value(key).ToText();
}

void VmCategory::SetProperty(const QString& key, const QString& value) {
    myProperties.SetValue(key, VmValue(value));
}

// The cached generation starts at the largest quint64, so the first call builds the cache. Only
// the exact untrimmed text "*" sets the all flag: " *" instead becomes an ordinary entry "*" that
// must appear in the address.
const VmCategory::Matcher& VmCategory::CurrentMatcher() const {
    if (myMatcher.generation != myProperties.Generation()) {
        const QString urlFilter = GetProperty(kKeyURLFilter);
        myMatcher.all = urlFilter == u"*";
        myMatcher.urlEntries = SplitFilter(urlFilter);
        myMatcher.keywordEntries = SplitFilter(GetProperty(kKeyKeywordFilter));
        myMatcher.generation = myProperties.Generation();
    }
    return myMatcher;
}

bool VmCategory::MatchURL(const VmURL& url) const {
    return CurrentFilter().Matches(url);
}

// A link matches when any URL entry occurs in its folded address, or any keyword entry occurs in
// its folded keywords. With both lists empty, no link matches.
bool VmCategory::Filter::Matches(const VmURL& url) const {
    const Matcher& matcher = *myMatcher;
    if (matcher.all)
        return true;
    // Entries carry no outer blanks, so looking for them in the untrimmed address finds the same.
    for (const QStringMatcher& entry : matcher.urlEntries) {
        if (entry.indexIn(url.FoldedAddress()) >= 0)
            return true;
    }
    for (const QStringMatcher& entry : matcher.keywordEntries) {
        if (entry.indexIn(url.FoldedKeywords()) >= 0)
            return true;
    }
    return false;
}

// When no editor is registered, the group is left unchanged and false is returned.
bool VmCategory::StartEdit() {
    std::unique_ptr<VmCategoryEditor> editor = VmEditors::NewCategoryEditor();
    if (!editor)
        return false;
    editor->SetCombinedName(GetProperty(kKeyName));
    editor->SetURLFilter(GetProperty(kKeyURLFilter));
    editor->SetKeywordFilder(GetProperty(kKeyKeywordFilter));
    editor->SetColor(GetColorProperty(kKeyColor));
    editor->ShowModal();
    const int closeAction = editor->GetCloseAction();
    // Only close action 1 writes the edited values back; any other action discards them.
    if (closeAction == 1) {
        const QString folder = editor->GetFolderNameString();
        const QString name = editor->GetMinorNameString();
        // An empty folder gives the plain name; otherwise the name is stored as "folder/name".
        SetProperty(kKeyName, folder.isEmpty() ? name : folder + u'/' + name);
        const QString urlFilter = editor->GetURLFilterString();
        // A blank URL filter is saved as "*", so a group saved without one matches every link.
        SetProperty(kKeyURLFilter, urlFilter.trimmed().isEmpty() ? u"*"_s : urlFilter);
        SetProperty(kKeyKeywordFilter, editor->GetKeywordString());
        SetColorProperty(kKeyColor, editor->GetTextColor());
    }
    // The editor is closed whether or not the values were saved, and only after they have all been
    // read.
    editor->Close();
    return closeAction == 1;
}

void VmCategory::SetColorProperty(const QString& key, const QColor& colour) {
    SetProperty(key, VmTools::AsString(colour));
}

QColor VmCategory::GetColorProperty(const QString& key) const {
    if (!myProperties.HasKey(key))
        return QColor(0, 0, 0);
    return VmTools::ColorFromString(GetProperty(key));
}
