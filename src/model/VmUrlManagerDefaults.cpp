// The example collection that "New Default Collection..." starts with: sixteen Smart Groups besides
// "All URLs", sorting links by scheme, file type, platform and site, and seventeen sample links.

#include "VmUrlManager.h"

using namespace Qt::Literals::StringLiterals;

// Fills the collection with example Smart Groups first, then sample links, each in array order;
// the links go through SafeAppendUrl, so the samples alone do not mark the collection unsaved.
void VmUrlManager::AddDefaults() {
    // Each group sets either a URL filter or a keyword filter and leaves the other empty; the two
    // Mac groups are the only ones that filter on keywords.
    struct Group {
        QString name;
        QString urlFilter;
        QString keywordFilter;
    };
    // Names keep their trailing blanks; "By Type/Movies Files" keeps the empty entry of its filter.
    const Group groups[] = {
        {u"Email Adressen"_s, u"mailto:"_s, {}},
        {u"Online/HTTP Files"_s, u"http:, https:"_s, {}},
        {u"Online/RSS Files"_s, u".rss,rss.xml"_s, {}},
        {u"Online/Google "_s, u"google.com"_s, {}},
        {u"Online/FTP Files"_s, u"ftp:, ftps:"_s, {}},
        {u"Documents/PDF Files"_s, u".pdf"_s, {}},
        {u"Archives/Mac Downloads Files"_s, u".sit,.sitx,.dmg,.tar,.gz,.hqx,.bin"_s, {}},
        {u"Documents/SIT Files"_s, u".sit"_s, {}},
        {u"Archives/DMG Files"_s, u".dmg"_s, {}},
        {u"By Type/Movies Files"_s, u".mov,.qt,.movie,.moov,.wmf,.mp3,.avi,.mpeg,.mpg,,.aiff"_s, {}},
        {u"Documents/Images Files"_s, u".gif,.jpg,.jpeg,.png,.tiff,.wmf,.bmp"_s, {}},
        {u"Mac/OS X Files"_s, {}, u"OS X"_s},
        {u"Mac/OS 9 Files"_s, {}, u"MacOS"_s},
        {u"Velmorat "_s, u"Velmorat"_s, {}},
        {u"Local Files"_s, u"file://"_s, {}},
        {u"Apple "_s, u"apple"_s, {}},
    };
    // The store keeps groups in the order they are added, so this array's order is the order
    // GetCategoryUsingIndex and GetFirstCategoryName see after any groups already present.
    for (const Group& group : groups)
        AddCategory(std::make_shared<VmCategory>(group.name, group.urlFilter, group.keywordFilter));

    // The fields go to VmURL's constructor as address, title and keywords, followed by an empty
    // fourth argument.
    struct Link {
        QString address;
        QString title;
        QString keywords;
    };
    // The shared keyword tail of the two QuillPost entries, which differ only in their address and
    // platform prefix; the first gets "OS X, Blogger, MetaWeblog, Movable Type, TypePad, weblog,
    // weblog client".
    const QString weblogServices = u"Blogger, MetaWeblog, Movable Type, TypePad, weblog, weblog client"_s;
    const Link links[] = {
        {u"http://www.velmorat.example/"_s, u"Velmorat - fine OS X software"_s, u"OS X, MacOS, software"_s},
        {u"mailto:sales@velmorat.example"_s, u"Sales Velmorat"_s, u"OS X, software"_s},
        {u"http://www.velmorat.example/downloads/Trombel.sit"_s, u"Defect management"_s, u"OS X, software"_s},
        {u"http://www.velmorat.example/downloads/Trombel-C.sit"_s, u"Defect management (OS 9)"_s,
         u"MacOS, software"_s},
        {u"http://www.velmorat.example/downloads/Wemtu.dmg"_s, u"Address book synchronisation"_s,
         u"OS X, software"_s},
        {u"http://www.apple.com/"_s, u"Apple Computer"_s, u"OS X, MacOS"_s},
        {u"http://www.apple.com/pr/library/2005/06/06keynote.html"_s, u"WWDC 2005 Keynote by Steve Jobs"_s,
         u"OS X, MacOS"_s},
        {u"http://movies.apple.com/movies/pixar/pixar_short_480.mov"_s, u"Pixar Animation Studios"_s,
         u"Media"_s},
        {u"http://www.apple.com/macosx/tiger/"_s, u"OS X Tiger Preview"_s, u"OS X"_s},
        {u"http://ax.phobos.apple.com/WebObjects/MZStore.woa/wpa/MRSS/topsongs/limit=25/rss.xml"_s,
         u"iTunes Top 25 Songs"_s, u"Apple,iTunes Music Store"_s},
        {u"http://www.apple.com/main/rss/hotnews/hotnews.rss"_s, u"Apple Hot News"_s, u"Apple"_s},
        {u"http://docs.info.apple.com/rss/osx.rss"_s, u"OS X Support News"_s, u"Apple,OS X"_s},
        {u"http://www.apple.com/rss/"_s, u"Apple RSS Feeds"_s, u"Apple, RSS"_s},
        {u"http://www.quillpost.example/downloads/QuillPost.dmg"_s, u"QuillPost 2"_s,
         u"OS X, "_s + weblogServices},
        {u"http://www.quillpost.example/downloads/QuillPost.zip"_s, u"QuillPost 2"_s,
         u"Windows, Win32, "_s + weblogServices},
        {u"http://www.photokit.example/products/photokit"_s, u"PhotoKit: sharing photos made easy"_s,
         u"TopRated,Easy,Digital,Photo,Print,Web,Slide,Movie"_s},
        {u"http://www.reportsmith.example/downloads/ReportSmith.dmg"_s, u"ReportSmith"_s,
         u"database,reports,SQL,print"_s},
    };
    // Appended in array order; all seventeen addresses differ, so none repeats in the address
    // index.
    for (const Link& link : links)
        SafeAppendUrl(std::make_shared<VmURL>(link.address, link.title, link.keywords, QString()));
}
