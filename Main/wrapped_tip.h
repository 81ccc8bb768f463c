#pragma once
// Tooltips that stay about as narrow as the window: a tooltip of plain text
// is as wide as its longest line, which for a sentence is wider than the
// window it explains.

#include <QString>

// `text` (plain, its line breaks kept) as a tooltip that wraps its lines
// within `width` pixels.
QString WrappedTip(const QString& text, int width);
