#pragma once

#include <stdexcept>

// The program's own exceptions, one class per kind of failure the bug report names. Standard exceptions
// map onto the same codes (std::bad_alloc, std::out_of_range, std::bad_cast, ...).
class VmException : public std::runtime_error {
public:
    explicit VmException(const std::string& message, int errorNumber = 0)
        : std::runtime_error(message)
        , myErrorNumber(errorNumber) {}
    int ErrorNumber() const { return myErrorNumber; }

private:
    int myErrorNumber;
};

#define VM_EXCEPTION_CLASS(Name)                                                                             \
    class Name : public VmException {                                                                        \
    public:                                                                                                  \
        using VmException::VmException;                                                                      \
    };

VM_EXCEPTION_CLASS(VmNilObjectException)
VM_EXCEPTION_CLASS(VmIllegalCastException)
VM_EXCEPTION_CLASS(VmKeyNotFoundException)
VM_EXCEPTION_CLASS(VmShellNotAvailableException)
VM_EXCEPTION_CLASS(VmStackOverflowException)
VM_EXCEPTION_CLASS(VmTypeMismatchException)
VM_EXCEPTION_CLASS(VmUnsupportedFormatException)

#undef VM_EXCEPTION_CLASS
