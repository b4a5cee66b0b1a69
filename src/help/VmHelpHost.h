#pragma once

#include <QPixmap>
#include <QString>

class VmPreferences;

// What the help windows and the report forms need of the application: the maker's server, the preference
// store and the application logo. The program installs one at start; until then there is no store and no
// logo, and the forms post to the maker's public server.
class VmHelpHost {
public:
    virtual ~VmHelpHost();

    // "http://host" of the maker's web server, also its home page.
    virtual QString MakerServer();
    virtual VmPreferences* GetPreferences() { return nullptr; }
    virtual QPixmap AppLogo() { return {}; }

    static VmHelpHost& Current();
    // nullptr goes back to the stand-alone host; answers the one it displaced.
    static VmHelpHost* Replace(VmHelpHost* replacement);
};
