#pragma once

#include <QIcon>
#include <QPixmap>

// The pictures of the category tree and of the category manager's list,
// 24 × 24, each drawn on a square of pale green.
enum class TreePicture {
    ClosedFolder, // a category
    Page,         // a note's title
    OpenFolder,   // the selected node
};

namespace TreePictures {
QPixmap picture(TreePicture picture);
// A node's icon: `normal` normally and `selected` while the node is selected.
QIcon icon(TreePicture normal, TreePicture selected);
}
