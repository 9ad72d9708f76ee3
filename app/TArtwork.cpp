/*
 * Renders SVG resources into square transparent pixmaps; the program icon holds one drawing at 16,
 * 32, 48 and 64 pixels.
 */
#include "TArtwork.h"

#include <QPainter>
#include <QSvgRenderer>

namespace qorvel {

QPixmap RenderArtwork(const QString& resource, int size)
{
    QPixmap pixmap(size, size);
    // A new pixmap's contents are undefined.
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(resource);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    return pixmap;
}

QIcon ProgramIcon()
{
    QIcon icon;
    for (const int size : {16, 32, 48, 64}) {
        icon.addPixmap(RenderArtwork(":/qorvel.svg", size));
    }
    return icon;
}

} // namespace qorvel
