/*
 * Presents a BannerImage to assistive technology as a link. Its state is marked linked, and its
 * address serves as the value and as the fallback description. A press action, listed first, calls
 * the banner's openLink, so it runs the same path as a mouse click.
 */
#include "app/AccessibleBanner.h"

#include "app/BannerImage.h"

AccessibleBanner::AccessibleBanner(BannerImage *banner) : QAccessibleWidget(banner, QAccessible::Link)
{
}

BannerImage *AccessibleBanner::banner() const
{
    return static_cast<BannerImage *>(widget());
}

QAccessible::State AccessibleBanner::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.linked = true;
    return state;
}

QString AccessibleBanner::text(QAccessible::Text t) const
{
    switch (t) {
    case QAccessible::Value:
        return banner()->url();
    case QAccessible::Description:
        // With no accessible description set, both Value and Description read the address.
        return banner()->accessibleDescription().isEmpty() ? banner()->url() : banner()->accessibleDescription();
    default:
        return QAccessibleWidget::text(t);
    }
}

QStringList AccessibleBanner::actionNames() const
{
    return QStringList{pressAction()} + QAccessibleWidget::actionNames();
}

void AccessibleBanner::doAction(const QString &actionName)
{
    if (actionName == pressAction())
        banner()->openLink();
    else
        QAccessibleWidget::doAction(actionName);
}
