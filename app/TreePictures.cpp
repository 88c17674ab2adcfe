/*
 * Draws the tree's three SVG pictures onto 24 × 24 pale green pixmaps and pairs them into normal
 * and selected icons, caching both in function-local hashes so each is drawn only once per run.
 */
#include "app/TreePictures.h"

#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

namespace TreePictures {

QPixmap picture(int index)
{
    static const char *files[] = {":/images/category.svg", ":/images/note.svg", ":/images/open.svg"};
    static QHash<int, QPixmap> cache;
    // An index outside 0 to 2 gives a null pixmap.
    if (index < 0 || index > 2)
        return {};
    auto it = cache.find(index);
    if (it == cache.end()) {
        QPixmap pixmap(24, 24);
        pixmap.fill(QColor(204, 232, 207));
        QPainter painter(&pixmap);
        QSvgRenderer(QString::fromLatin1(files[index])).render(&painter);
        it = cache.insert(index, pixmap);
    }
    return *it;
}

QIcon icon(int image, int selected)
{
    static QHash<int, QIcon> cache;
    // For example, image 1 with selected -1 gives key 8, and with selected 2 gives key 11.
    const int key = image * 8 + selected + 1;
    auto it = cache.find(key);
    if (it == cache.end()) {
        QIcon icon;
        icon.addPixmap(picture(image), QIcon::Normal);
        // A negative `selected` keeps the node's own picture while it is selected.
        icon.addPixmap(picture(selected >= 0 ? selected : image), QIcon::Selected);
        it = cache.insert(key, icon);
    }
    return *it;
}

}
