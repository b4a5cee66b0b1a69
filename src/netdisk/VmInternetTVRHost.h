#pragma once

#include <QFileInfo>
#include <QString>

class VmPreferences;

// What the public collections window needs of the application: the maker's server, the preference store
// and the loading of a downloaded collection document into the local collection window. The program
// installs one at start; until then the window finds no store and loads nothing.
class VmInternetTVRHost {
public:
    virtual ~VmInternetTVRHost();

    // "http://host" of the maker's web server.
    virtual QString MakerServer();
    virtual VmPreferences* GetPreferences() { return nullptr; }
    // Reads the document into a new collection and, when that worked and the user did not cancel the
    // question about unsaved changes, makes it the local collection window's collection, belonging to no
    // file. A document that cannot be read is reported to the user and changes nothing. Answers whether the
    // collection was replaced.
    virtual bool LoadCollection(const QFileInfo& document) {
        Q_UNUSED(document);
        return false;
    }

    static VmInternetTVRHost& Current();
    // nullptr goes back to the stand-alone host; answers the one it displaced.
    static VmInternetTVRHost* Replace(VmInternetTVRHost* replacement);
};
