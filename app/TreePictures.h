#pragma once

#include <QIcon>

// The tree's pictures: 0 a closed folder (category), 1 a page of text
// (note title), 2 an open folder (selected node), 24 × 24 on pale green.
namespace TreePictures {
QPixmap picture(int index);
// A node's icon: `image` normally and `selected` while the node is selected.
QIcon icon(int image, int selected);
}
