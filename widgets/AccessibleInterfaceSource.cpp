#include "widgets/AccessibleInterfaceSource.h"

#include <QAccessible>
#include <QObject>

namespace {

QAccessibleInterface *askTheWidget(const QString &, QObject *object)
{
    auto *source = dynamic_cast<AccessibleInterfaceSource *>(object);
    return source ? source->createAccessibleInterface() : nullptr;
}

}

AccessibleInterfaceSource::AccessibleInterfaceSource()
{
    // Factories installed later are asked first, so this one comes before
    // Qt's own widget factory.
    [[maybe_unused]] static const bool installed = [] {
        QAccessible::installFactory(&askTheWidget);
        return true;
    }();
}
