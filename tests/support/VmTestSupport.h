#pragma once

#include <QString>

// Helpers shared by the tests.
namespace VmTestSupport {
// Folder of the test sources (for fixtures), as CTest hands it over.
QString SourceDir();
} // namespace VmTestSupport
