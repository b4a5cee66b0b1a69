/*
 * Defines the delegate's destructor and passes each named action on as a ForwardAction signal.
 */
#include "sharing/ActionDelegate.h"

ActionDelegate::~ActionDelegate() = default;

void PureActionDelegate::Action(const QString& name) {
    Q_EMIT ForwardAction(name);
}
