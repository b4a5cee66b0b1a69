#include "VmTestSupport.h"

#include <QProcessEnvironment>

namespace VmTestSupport {
QString SourceDir() {
    return QProcessEnvironment::systemEnvironment().value(QStringLiteral("VORL_TEST_SOURCE_DIR"));
}
} // namespace VmTestSupport
