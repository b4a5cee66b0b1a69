// The preference file as the program reads it at start, and every value read back as text and as a colour.
#include "VmFuzzTarget.h"

#include "model/VmPreferences.h"
#include "model/XMLDictionary.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    VmInstallSilentDialogs();
    static QTemporaryDir home;
    static const bool pointed = qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
    (void)pointed;
    {
        QFile file(VmPreferences::PreferenceFile().absoluteFilePath());
        QDir().mkpath(VmPreferences::PreferenceFile().absolutePath());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    VmPreferences preferences;
    VmDictionary read;
    XMLDictionary::LoadXML(read, VmPreferences::PreferenceFile());
    for (const QString& key : read.Keys()) {
        preferences.GetProperty(key);
        preferences.GetColorProperty(key);
    }
    return 0;
}
