#pragma once

#include <QString>

// An object that asks the server-authorization dialog for credentials: it names the URL the dialog shows
// and takes the dialog's answer (try again, user name, password).
class VmAuthorizationCaller {
public:
    virtual ~VmAuthorizationCaller() = default;
    virtual QString AuthorizationURL() const = 0;
    virtual void SetUserIDAndPassword(bool tryAgain, const QString& user, const QString& password) = 0;
};
