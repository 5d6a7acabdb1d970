#include "cad/commands/image_file.h"

#include <QImageReader>
#include <QString>

#include <string>
#include <utility>

namespace varnoth::cad {

namespace {

// The memory one image's pixels may take, in megabytes: a large survey scan
// passes the reader's usual limit, a gigabyte does not.
constexpr int kImageMegabytes = 1024;

}  // namespace

QImage ReadImageFile(const std::filesystem::path &file, std::string *why) {
  auto fail = [&](std::string reason) {
    if (why) *why = std::move(reason);
    return QImage();
  };
  QImageReader reader(QString::fromStdString(file.string()));
  // The size and pixel format from the header, before a pixel is read.
  const QSize size = reader.size();
  if (!reader.canRead() || size.width() <= 0 || size.height() <= 0)
    return fail("内容不是能识别的图像格式");
  const long long pixels = static_cast<long long>(size.width()) * size.height();
  const QImage::Format format = reader.imageFormat();
  const int bits =
      format == QImage::Format_Invalid ? 32 : QImage::toPixelFormat(format).bitsPerPixel();
  if (pixels > kMaxImagePixels || pixels * bits / 8 > (1LL << 20) * kImageMegabytes)
    return fail("图像过大（" + std::to_string(size.width()) + " × " +
                std::to_string(size.height()) + " 像素）");
  reader.setAllocationLimit(kImageMegabytes);
  QImage image = reader.read();
  if (image.isNull()) return fail("图像数据不完整或已损坏");
  return image;
}

}  // namespace varnoth::cad
