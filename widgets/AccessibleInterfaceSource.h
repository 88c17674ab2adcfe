#pragma once

class QAccessibleInterface;

// A widget that gives assistive technology an interface of its own making
// rather than the one Qt picks by its base class: a window announced as a
// window or a dialog rather than as a bare area, a painted text that is
// read, a banner that says it is a link.
//
// Qt asks its interface factories by class name; the first such widget
// made installs the factory that asks the widget itself.
class AccessibleInterfaceSource {
public:
    AccessibleInterfaceSource();
    virtual ~AccessibleInterfaceSource() = default;

    // A new interface, owned by Qt's accessibility cache.
    virtual QAccessibleInterface *createAccessibleInterface() = 0;
};
