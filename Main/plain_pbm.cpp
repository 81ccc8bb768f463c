#include "Main/plain_pbm.h"

#include <QResource>
#include <optional>

namespace {

// The program's glyphs are 16 pixels square; anything near this is not one.
constexpr int kMaxSide = 4096;

class PbmText {
 public:
  explicit PbmText(QByteArrayView text) : text_(text) {}

  bool take(QByteArrayView word) {
    skipBlanks();
    if (!text_.sliced(at_).startsWith(word)) return false;
    at_ += word.size();
    return true;
  }

  std::optional<int> number() {
    skipBlanks();
    int value = 0;
    qsizetype digits = 0;
    for (; at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9'; ++at_, ++digits) {
      value = value * 10 + (text_[at_] - '0');
      if (value > kMaxSide) return std::nullopt;
    }
    if (digits == 0) return std::nullopt;
    return value;
  }

  // The next pixel's bit, or nothing when the text has none.
  std::optional<bool> bit() {
    skipBlanks();
    if (at_ >= text_.size() || (text_[at_] != '0' && text_[at_] != '1')) return std::nullopt;
    return text_[at_++] == '1';
  }

 private:
  void skipBlanks() {
    while (at_ < text_.size()) {
      const char c = text_[at_];
      if (c == '#') {
        while (at_ < text_.size() && text_[at_] != '\n') ++at_;
      } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
        ++at_;
      } else {
        return;
      }
    }
  }

  QByteArrayView text_;
  qsizetype at_ = 0;
};

}  // namespace

QImage ReadPlainPbm(QByteArrayView text) {
  PbmText pbm(text);
  if (!pbm.take("P1")) return {};
  const std::optional<int> width = pbm.number();
  const std::optional<int> height = pbm.number();
  if (!width || !height || *width == 0 || *height == 0) return {};
  QImage image(*width, *height, QImage::Format_Mono);
  image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
  for (int y = 0; y < *height; ++y) {
    for (int x = 0; x < *width; ++x) {
      const std::optional<bool> black = pbm.bit();
      if (!black) return {};
      image.setPixel(x, y, *black ? 1 : 0);
    }
  }
  return image;
}

QImage ReadResourcePbm(const QString& path) {
  const QResource resource(path);
  if (!resource.isValid() || resource.compressionAlgorithm() != QResource::NoCompression) return {};
  return ReadPlainPbm(QByteArrayView(resource.data(), resource.size()));
}
