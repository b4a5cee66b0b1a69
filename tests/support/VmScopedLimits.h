#pragma once

#include "model/XMLDictionary.h"

// Lowers the document limits for one test, so that they show at work on small documents; the limits in
// force before come back at the end of the scope.
class VmScopedLimits {
public:
    explicit VmScopedLimits(const XMLDictionary::Limits& limits)
        : myPrevious(XMLDictionary::CurrentLimits()) {
        XMLDictionary::SetLimits(limits);
    }
    ~VmScopedLimits() { XMLDictionary::SetLimits(myPrevious); }
    VmScopedLimits(const VmScopedLimits&) = delete;
    VmScopedLimits& operator=(const VmScopedLimits&) = delete;

private:
    XMLDictionary::Limits myPrevious;
};
