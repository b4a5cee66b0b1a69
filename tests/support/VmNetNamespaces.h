#pragma once

#include <QString>
#include <QStringList>

// Two network namespaces joined by a veth pair, as two hosts of one local network: 10.77.0.1 and 10.77.0.2,
// each with the multicast range routed to its end of the pair. Made by the constructor (which needs root and
// iproute2), removed by the destructor; namespaces left behind by a run that crashed are removed first.
class VmNetNamespaces {
public:
    VmNetNamespaces();
    ~VmNetNamespaces();
    VmNetNamespaces(const VmNetNamespaces&) = delete;
    VmNetNamespaces& operator=(const VmNetNamespaces&) = delete;

    // Whether both namespaces stand; otherwise Error says what failed.
    bool IsReady() const { return myReady; }
    const QString& Error() const { return myError; }
    // Host 0 or 1: its namespace name and address, and the command prefix that runs a program in it.
    QString Name(int host) const { return myNames.at(host); }
    static QString Address(int host);
    QStringList Prefix(int host) const;
    // Gives host's end of the pair one more address of the same network (10.77.0.x), as a host with several
    // addresses, or several hosts behind one end; false when it could not.
    bool AddAddress(int host, const QString& address);
    // Moves the calling thread into host's namespace: the sockets it makes from then on belong there. False
    // when the namespace cannot be entered.
    bool Enter(int host) const;
    // Moves the calling thread back into the namespace it was made in (the destructor does it too).
    bool Leave() const;
    // Takes host's end of the pair down, as a cable pulled out, or up again with its multicast route; false
    // when it could not.
    bool SetLinkUp(int host, bool up);

private:
    bool Run(const QStringList& arguments);
    static void RemoveStale();

    QStringList myNames;
    QStringList myEnds;
    // The namespace the object was made in.
    int myOrigin = -1;
    bool myReady = false;
    QString myError;
};
