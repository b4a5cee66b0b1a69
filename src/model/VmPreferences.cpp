/*
 * Implements the settings store on top of a property-list file in the user's generic configuration
 * folder. The constructor reads the file, or writes the in-memory dictionary to create it. Each
 * change first calls Load to merge the file into memory, then Save to rewrite it. GetProperty and
 * GetColorProperty answer from memory without reading the file. Load and Save wrap LoadFile and
 * SaveFile, turning any std::exception into a message box and a false result. Colours are stored
 * as text made by VmTools::AsString and are parsed back one dash-separated field at a time.
 */
#include "VmPreferences.h"

#include "core/VmSafeFile.h"
#include "core/VmTools.h"
#include "model/VmMessageBox.h"
#include "model/XMLDictionary.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <exception>

using namespace Qt::Literals::StringLiterals;

namespace {
const QString kFileName = u"Tovrin.plist"_s;
const QString kNotFound = u"- not found - "_s;
const QString kNoFolder = u"Sorry, couldn't find your preferences folder"_s;
} // namespace

QFileInfo VmPreferences::PreferenceFile() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // An empty writable location yields an empty QFileInfo. LoadFile and SaveFile detect this
    // through its empty path.
    return folder.isEmpty() ? QFileInfo() : QFileInfo(QDir(folder), kFileName);
}

VmPreferences::VmPreferences() {
    // If the file was missing, rejected or not a regular file, the store tries to create it from
    // memory. Only if that write succeeds is the store counted as backed by the file, and the file
    // is then read back.
    myBackedByFile = Load();
    if (!myBackedByFile && Save()) {
        myBackedByFile = true;
        Load();
    }
}

bool VmPreferences::Load() {
    try {
        return LoadFile();
    } catch (const std::exception&) {
        VmShowMessageBox(u"Sorry, 'Load Preferences' error"_s);
        return false;
    }
}

bool VmPreferences::Save() {
    try {
        return SaveFile();
    } catch (const std::exception&) {
        VmShowMessageBox(u"Sorry, 'Save Preferences' error"_s);
        return false;
    }
}

bool VmPreferences::LoadFile() {
    const QFileInfo file = PreferenceFile();
    if (file.filePath().isEmpty()) {
        VmShowMessageBox(kNoFolder);
        return false;
    }
    // A missing file is not reported: the constructor goes on to create it.
    if (!file.exists())
        return false;
    const QString path = file.absoluteFilePath();
    // A FIFO or device in the file's place is neither read (it would block or never end) nor set aside nor
    // replaced; saying so once is enough, as the file is read again before every change.
    if (!VmSafeFile::MayReplace(path)) {
        if (!myReportedSpecialFile)
            VmTools::ReportFileProblem();
        myReportedSpecialFile = true;
        return false;
    }
    // LoadXML merges the file's entries into myProperties, so entries held only in memory stay.
    if (XMLDictionary::LoadXML(myProperties, file))
        return true;
    // Keep what the user had: the next write would otherwise replace it for good.
    QFile::remove(path + u".bad");
    QFile::rename(path, path + u".bad");
    return false;
}

bool VmPreferences::SaveFile() {
    const QFileInfo file = PreferenceFile();
    if (file.filePath().isEmpty()) {
        VmShowMessageBox(kNoFolder);
        return false;
    }
    // The configuration folder may not exist yet; whether the write worked is decided by SaveXML's
    // result.
    QDir().mkpath(file.absolutePath());
    return XMLDictionary::SaveXML(myProperties, file, true);
}

VmValue VmPreferences::GetProperty(const QString& name) const {
    // An absent name yields the "- not found - " text rather than an empty value.
    return myProperties.Value(name, VmValue(kNotFound));
}

bool VmPreferences::SetProperty(const QString& name, const VmValue& value) {
    // The file is re-read before the change so that entries another writer added survive the
    // rewrite. The value stays in memory even when Save fails.
    Load();
    myProperties.SetValue(name, value);
    return Save();
}

bool VmPreferences::HasProperty(const QString& name) {
    Load();
    return myProperties.HasKey(name);
}

bool VmPreferences::RemoveProperty(const QString& name) {
    Load();
    // Remove returns false when the name is absent; nothing is written, and this still counts as
    // success.
    if (!myProperties.Remove(name))
        return true;
    return Save();
}

bool VmPreferences::SetColorProperty(const QString& name, const QColor& colour) {
    return SetProperty(name, VmValue(VmTools::AsString(colour)));
}

QColor VmPreferences::GetColorProperty(const QString& name) const {
    if (!myProperties.HasKey(name))
        return QColor(255, 255, 255);
    // The text is split on '-'. A missing field counts as 0, and each field's leading number is
    // clamped to 0–255. For example, "12-200-300" gives (12, 200, 255). A negative field or NaN
    // gives 0, since both comparisons fail.
    const QStringList fields = myProperties.Value(name).ToText().split(u'-');
    // Bounded while still a real number: a text such as "1e10" does not fit an int.
    const auto component = [&](qsizetype i) {
        const double number = i < fields.size() ? VmLeadingNumber(fields.at(i)) : 0;
        return number >= 255 ? 255 : number > 0 ? int(number) : 0;
    };
    return QColor(component(0), component(1), component(2));
}

void VmPreferences::SetDefaultProperty(const QString& name, const VmValue& value) {
    // HasProperty reloads the file first, so a value another writer stored is kept and not
    // overwritten.
    if (!HasProperty(name))
        SetProperty(name, value);
}

void VmPreferences::SetDefaultColorProperty(const QString& name, const QColor& colour) {
    if (!HasProperty(name))
        SetColorProperty(name, colour);
}
