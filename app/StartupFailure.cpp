#include "app/StartupFailure.h"

#include "common/Failure.h"

#include <cxxabi.h>
#include <dlfcn.h>

#include <cstdlib>
#include <typeinfo>

namespace {

QString kindOf(const std::exception &failure)
{
    const char *mangled = typeid(failure).name();
    int status = 0;
    char *demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    const QString kind = QString::fromLatin1(status == 0 && demangled ? demangled : mangled);
    std::free(demangled);
    return kind;
}

// Where in the program the failure's kind is defined, relative to the start
// of the module that defines it: stable for one build, useful in a report.
QString addressOf(const std::exception &failure)
{
    const void *where = &typeid(failure);
    Dl_info info{};
    quintptr offset = reinterpret_cast<quintptr>(where);
    if (dladdr(where, &info) && info.dli_fbase)
        offset -= reinterpret_cast<quintptr>(info.dli_fbase);
    return QStringLiteral("%1").arg(quint32(offset), 8, 16, QLatin1Char('0')).toUpper();
}

}

QString startupFailureText(const std::exception &failure, const QString &programFile)
{
    QString message = failureMessage(failure);
    if (!message.endsWith(QLatin1Char('.')))
        message += QLatin1Char('.');
    return QStringLiteral("Exception %1 in module %2 at %3.\n%4")
        .arg(kindOf(failure), programFile, addressOf(failure), message);
}
