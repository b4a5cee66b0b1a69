/*
 * Keeps one registry of the declared file types. Each type lives in its own optional slot of a
 * function-local static. It is made on its first request and entered in a by-name hash that points
 * into that slot. Find, DialogFilter and Accepts look a type up by Name, so a type is found only
 * after its accessor or Initialize has run.
 */
#include "app/FileTypes.h"

#include <QHash>

#include <optional>

namespace {

struct Registry {
    std::optional<VmFileType> text;
    std::optional<VmFileType> anyAny;
    std::optional<VmFileType> applicationTovrin;
    // The pointers stay valid because the slots live in the static registry and are never reset.
    QHash<QString, const VmFileType*> byName;
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

const VmFileType& Register(std::optional<VmFileType>& slot, const char* name, const char* extensions,
                           const char* macType, const char* macCreator, const char* description = "") {
    // A later call returns the existing slot unchanged, so the hash is filled only once per type.
    if (!slot) {
        slot = VmFileType{QString::fromLatin1(name), QString::fromLatin1(extensions),
                          QString::fromLatin1(macType), QString::fromLatin1(macCreator),
                          QString::fromLatin1(description)};
        TheRegistry().byName.insert(slot->Name, &*slot);
    }
    return *slot;
}

} // namespace

void FileTypes::Initialize() {
    pText();
    pAnyAny();
    pApplicationTovrin();
}

const VmFileType& FileTypes::pText() {
    return Register(TheRegistry().text, "text", "", "TEXT", "R*ch");
}

const VmFileType& FileTypes::pAnyAny() {
    return Register(TheRegistry().anyAny, "any/any", "*", "", "");
}

const VmFileType& FileTypes::pApplicationTovrin() {
    // A MIME type means nothing to a user choosing a file: the dialogs name what the file is.
    return Register(TheRegistry().applicationTovrin, "application/Tovrin", ".tvr", "Tvrd", "Tvru",
                    "Vorl collection");
}

const VmFileType* FileTypes::Find(const QString& name) {
    return TheRegistry().byName.value(name, nullptr);
}

QString FileTypes::DialogFilter(const QString& name) {
    const VmFileType* type = Find(name);
    if (!type || type->Extensions.isEmpty()) {
        return {};
    }
    // ".tvr" with the description "Vorl collection" gives "Vorl collection (*.tvr)"; "*" stays
    // "*".
    const QString pattern = type->Extensions == u"*" ? QStringLiteral("*") : u'*' + type->Extensions;
    const QString label = type->Description.isEmpty() ? type->Name : type->Description;
    return label + QStringLiteral(" (") + pattern + u')';
}

bool FileTypes::Accepts(const QString& name, const QString& fileName) {
    const VmFileType* type = Find(name);
    // "text" has no extensions, so it never accepts a file.
    if (!type || type->Extensions.isEmpty()) {
        return false;
    }
    // The match is case-insensitive, so "Set.TVR" is accepted as ".tvr".
    return type->Extensions == u"*" || fileName.endsWith(type->Extensions, Qt::CaseInsensitive);
}
