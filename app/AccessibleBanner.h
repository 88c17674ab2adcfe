#pragma once

#include <QAccessibleWidget>

class BannerImage;

// A banner as assistive technology meets it: a link named by the banner's
// accessible name ("推广图片1"), whose value and description are the address
// it opens, and whose press action opens it as a click does.
class AccessibleBanner : public QAccessibleWidget {
public:
    explicit AccessibleBanner(BannerImage *banner);

    QAccessible::State state() const override;
    QString text(QAccessible::Text t) const override;
    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;

private:
    BannerImage *banner() const;
};
