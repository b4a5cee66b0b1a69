#pragma once

#include "model/VmDocumentBudget.h"
#include "model/XMLDictionary.h"

#include <functional>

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

// While alive, documents from the network are read within a budget of the test's own.
class VmScopedBudget {
public:
    explicit VmScopedBudget(const std::function<void(VmDocumentBudget&)>& change)
        : myPrevious(VmDocumentBudget::Network()) {
        VmDocumentBudget budget = myPrevious;
        change(budget);
        VmDocumentBudget::SetNetwork(budget);
    }
    ~VmScopedBudget() { VmDocumentBudget::SetNetwork(myPrevious); }
    VmScopedBudget(const VmScopedBudget&) = delete;
    VmScopedBudget& operator=(const VmScopedBudget&) = delete;

private:
    VmDocumentBudget myPrevious;
};
