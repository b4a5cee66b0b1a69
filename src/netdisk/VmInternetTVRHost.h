#pragma once

#include <QString>

#include <memory>

class VmPreferences;
class VmUrlManager;

// What the public collections window needs of the application: the maker's server, the preference store
// and the loading of a downloaded collection document into the local collection window. The program
// installs one at start; until then the window finds no store and loads nothing.
class VmInternetTVRHost {
public:
    virtual ~VmInternetTVRHost();

    // "http://host" of the maker's web server.
    virtual QString MakerServer();
    virtual VmPreferences* GetPreferences() { return nullptr; }
    // Unless the user cancels the question about unsaved changes, makes the collection read from a
    // downloaded document the local collection window's collection, belonging to no file, its first Smart
    // Group shown. Answers whether the collection was replaced.
    virtual bool LoadCollection(std::unique_ptr<VmUrlManager> store);

    static VmInternetTVRHost& Current();
    // nullptr goes back to the stand-alone host; answers the one it displaced.
    static VmInternetTVRHost* Replace(VmInternetTVRHost* replacement);
};
