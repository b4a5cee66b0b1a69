#include "support/VmX11TestTools.h"

#include <QGuiApplication>
#include <QProcess>

#include <cstdlib>
#include <cstring>

namespace VmX11TestTools {

xcb_connection_t* Connection() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_window_t Root() {
    return xcb_setup_roots_iterator(xcb_get_setup(Connection())).data->root;
}

xcb_atom_t Atom(const char* name) {
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(Connection(), 0, quint16(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(Connection(), cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

QByteArray Property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type) {
    const xcb_get_property_cookie_t cookie = xcb_get_property(Connection(), 0, window, name, type, 0, 4096);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(Connection(), cookie, nullptr);
    QByteArray value;
    if (reply) {
        value = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)),
                           xcb_get_property_value_length(reply));
    }
    std::free(reply);
    return value;
}

QList<quint32> Words(xcb_window_t window, xcb_atom_t name, xcb_atom_t type) {
    const QByteArray bytes = Property(window, name, type);
    const auto* words = reinterpret_cast<const quint32*>(bytes.constData());
    return QList<quint32>(words, words + bytes.size() / 4);
}

bool XDo(const QStringList& arguments, int waitMs) {
    QProcess xdotool;
    xdotool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    xdotool.start(QStringLiteral("xdotool"), arguments);
    if (!xdotool.waitForFinished(waitMs)) {
        xdotool.kill();
        xdotool.waitForFinished();
        return false;
    }
    return xdotool.exitStatus() == QProcess::NormalExit && xdotool.exitCode() == 0;
}

} // namespace VmX11TestTools
