#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

namespace qorvel {

// Our SVG drawings, rendered at the size they are drawn for.
[[nodiscard]] QPixmap RenderArtwork(const QString& resource, int size);
[[nodiscard]] QIcon ProgramIcon();

} // namespace qorvel
