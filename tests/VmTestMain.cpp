/*
 * Hands the arguments on; VmTestPrograms::Run's result becomes the exit status.
 */
#include "support/VmTestPrograms.h"

int main(int argc, char* argv[]) {
    return VmTestPrograms::Run(argc, argv);
}
