/*
 * Draws each TreePicture once, from its SVG resource onto a 24 × 24 pale-green pixmap, and caches
 * it. icon combines a normal and a selected picture into a QIcon and caches each pair.
 */
#include "widgets/TreePictures.h"

#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

namespace TreePictures {

QPixmap picture(TreePicture picture)
{
    // The cache is keyed by the enum value and filled on first request, so each SVG is rendered
    // once per run.
    static QHash<int, QPixmap> cache;
    auto it = cache.find(int(picture));
    if (it == cache.end()) {
        QString file;
        switch (picture) {
        case TreePicture::ClosedFolder: file = QStringLiteral(":/images/category.svg"); break;
        case TreePicture::Page: file = QStringLiteral(":/images/note.svg"); break;
        case TreePicture::OpenFolder: file = QStringLiteral(":/images/open.svg"); break;
        }
        QPixmap pixmap(24, 24);
        // The fill gives the square its background, because a new QPixmap has undefined contents.
        // The SVG is then drawn over it.
        pixmap.fill(QColor(204, 232, 207));
        QPainter painter(&pixmap);
        QSvgRenderer(file).render(&painter);
        it = cache.insert(int(picture), pixmap);
    }
    return *it;
}

QIcon icon(TreePicture normal, TreePicture selected)
{
    static QHash<int, QIcon> cache;
    // Three pictures make keys 0 to 8 unique. For example, ClosedFolder (0) with OpenFolder (2)
    // gives key 2, and Page (1) with ClosedFolder (0) gives key 3.
    const int key = int(normal) * 3 + int(selected);
    auto it = cache.find(key);
    if (it == cache.end()) {
        QIcon icon;
        icon.addPixmap(picture(normal), QIcon::Normal);
        icon.addPixmap(picture(selected), QIcon::Selected);
        it = cache.insert(key, icon);
    }
    return *it;
}

}
