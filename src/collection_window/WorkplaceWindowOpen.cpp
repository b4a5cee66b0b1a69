// Opening a URL of the collection window's list with the system: a generic URL's placeholder is completed
// first, file links are checked and never start a program, and unfamiliar schemes ask before they go out.

#include "collection_window/WorkplaceWindow.h"

#include "collection_window/ValueRequestWindow.h"
#include "collection_window/VmURLListModel.h"
#include "core/VmTools.h"
#include "model/VmMessageBox.h"
#include "platform/VmUrlOpener.h"

#include <QPointer>
#include <QUrl>

using namespace Qt::Literals::StringLiterals;

namespace {
// The schemes whose handlers the user expects: browser, FTP, mail, chat.
bool IsFamiliarScheme(const QString& text) {
    const qsizetype colon = text.indexOf(u':');
    if (colon <= 0)
        return false;
    static const QStringList familiar{u"http"_s, u"https"_s, u"ftp"_s, u"mailto"_s, u"aim"_s};
    return familiar.contains(text.left(colon).toLower());
}

// A file the system would run rather than show.
bool IsLaunchable(const QFileInfo& file) {
    return file.isFile() &&
           (file.isExecutable() || file.suffix().compare(u"desktop"_s, Qt::CaseInsensitive) == 0);
}

void OpenFileLink(const QString& text) {
    const std::optional<QFileInfo> file =
        VmTools::IsFileURLAvailable(text) ? VmTools::URLToFolderItem(text) : std::nullopt;
    if (!file) {
        VmShowMessageBox(u"Sorry, Vorl failed to find the local file denoted by the 'file://' URL.\r\r"
                         u"This might be due to strange characters in the file name or a volume, which is no "
                         u"longer available. \r"
                         u"You might want to mount the volume and try again.\r\r"
                         u"Name of volume: '"_s +
                         VmTools::GetVolumeNameFromFileURL(text) + u"'"_s);
        return;
    }
    // A collection may come from anyone: a link to a program or a launcher only shows it in its folder.
    const QString target = IsLaunchable(*file) ? file->absolutePath() : file->absoluteFilePath();
    VmUrlOpener::Current().Open(QUrl::fromLocalFile(target));
}
} // namespace

void WorkplaceWindow::OpenURL(int row) {
    const VmURLPtr url = myURLModel->URLAt(row);
    if (!url)
        return;
    QString text = url->GetProperty(u"1"_s);
    const QString label = VmTools::GetStringEmbeddedIn(text, u"["_s, u"]"_s);
    if (!label.isEmpty()) {
        QPointer<ValueRequestWindow> prompt = ValueRequestWindow::Instance();
        prompt->SetValueName(label);
        prompt->ShowModalWithin(this);
        if (!prompt)
            return;
        const QString value = prompt->GetValue();
        delete prompt.data();
        // Cancel empties the field: nothing opens.
        text = value.isEmpty() ? QString() : VmTools::ReplaceStringEmbeddedIn(text, u"["_s, u"]"_s, value);
    }
    if (text.isEmpty())
        return;
    if (VmTools::HasFilePrefix(text)) {
        OpenFileLink(text);
        return;
    }
    if (!IsFamiliarScheme(text) &&
        VmTools::ShowSimpleDialog(u"Open this link with the program your system assigns to it?"_s,
                                  u"'"_s + text + u"' is not a web, FTP, mail, chat or file link."_s,
                                  u"Open"_s, u"Cancel"_s, QString()) != 1)
        return;
    VmUrlOpener::Current().Open(QUrl(text, QUrl::TolerantMode));
}
