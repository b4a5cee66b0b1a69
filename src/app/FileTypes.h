#pragma once

#include <QString>
#include <QStringList>

// The document types the program declares. Other code names a type by its Name ("application/Tovrin",
// "any/any", "text"); the desktop learns of the collection document type from the installed
// shared-mime-info and .desktop files.
struct VmFileType {
    QString Name;
    QString Extensions; // "" for none, "*" for every file, else ".ext"
    QString MacType;
    QString MacCreator;
    // What file dialogs call the type; the Name where empty.
    QString Description;
};

namespace FileTypes {

// Creates and registers pText, pAnyAny and pApplicationTovrin, in that order; a second call changes nothing.
void Initialize();

const VmFileType& pText();
const VmFileType& pAnyAny();
const VmFileType& pApplicationTovrin();

// The registered type of that Name, or nullptr.
const VmFileType* Find(const QString& name);

// A file-dialog filter for the named type ("Vorl collection (*.tvr)"); an empty text for an
// unknown name or a type without extensions, which then filters nothing.
QString DialogFilter(const QString& name);

// Whether a file of that name is of the named type by its extension ("any/any" takes every file).
bool Accepts(const QString& name, const QString& fileName);

} // namespace FileTypes
