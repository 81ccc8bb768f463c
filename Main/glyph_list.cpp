#include "Main/glyph_list.h"

#include <QBitmap>
#include <QString>

#include "Main/plain_pbm.h"

GlyphList::GlyphList() {
  for (int i = 0; i < count; ++i) {
    // A set bit of the stored image is a line pixel: it becomes opaque black,
    // every other pixel lets the ground show through.
    const QBitmap lines = QBitmap::fromImage(ReadResourcePbm(QStringLiteral(":/glyphs/glyph%1.pbm").arg(i)));
    QPixmap glyph(size, size);
    glyph.fill(Qt::black);
    glyph.setMask(lines);
    glyphs_.at(static_cast<std::size_t>(i)) = glyph;
  }
}
