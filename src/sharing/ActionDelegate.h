#pragma once

#include <QObject>
#include <QString>

// What the sharing manager calls for a named notification.
class ActionDelegate {
public:
    virtual ~ActionDelegate();
    virtual void Action(const QString& name) = 0;
};

// A window's notification control: raises ForwardAction with the name in its window.
class PureActionDelegate : public QObject, public ActionDelegate {
    Q_OBJECT
public:
    using QObject::QObject;
    void Action(const QString& name) override;

Q_SIGNALS:
    void ForwardAction(const QString& name);
};
