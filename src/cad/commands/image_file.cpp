#include "cad/commands/image_file.h"

#include <QImageReader>
#include <QString>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace varnoth::cad {

namespace {

// The memory one image's pixels may take, in megabytes: a large survey scan
// passes the reader's usual limit, a gigabyte does not.
constexpr int kImageMegabytes = 1024;

// The reader's own check counts four bytes a pixel whatever the file holds,
// so that it would refuse a one-bit scan of 50 MB as 1.6 GB; it is set past
// every image of the bound, and the bound above (the pixels in the file's
// own format) is the one that holds.
constexpr int kReaderMegabytes = static_cast<int>((kMaxImagePixels * 4 >> 20) + 1);

// Bytes as a message gives them: "1.5 GB" (one decimal, none when whole),
// "512 MB" below a gigabyte.
std::string MemoryText(long long bytes) {
  if (bytes < (1LL << 30)) return std::to_string((bytes + (1LL << 20) - 1) >> 20) + " MB";
  const long long tenths = (bytes * 10 + (1LL << 29)) >> 30;
  std::string text = std::to_string(tenths / 10);
  if (tenths % 10) text.append(".").append(std::to_string(tenths % 10));
  return text + " GB";
}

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
  const std::string sizeText =
      std::to_string(size.width()) + " × " + std::to_string(size.height()) + " 像素";
  const long long bytes = (pixels * bits + 7) / 8;
  if (bytes > (1LL << 20) * kImageMegabytes)
    return fail("图像过大（" + sizeText + "，需 " + MemoryText(bytes) + " 内存，上限 " +
                MemoryText((1LL << 20) * kImageMegabytes) + "）");
  if (pixels > kMaxImagePixels)
    return fail("图像过大（" + sizeText + "，上限 " + std::to_string(kMaxImagePixels / 100000000) +
                " 亿像素）");
  QImageReader::setAllocationLimit(kReaderMegabytes);
  QImage image = reader.read();
  if (image.isNull()) return fail("图像数据不完整或已损坏");
  return image;
}

QImage ShrinkImage(const QImage &image, int maxSide) {
  const int w = image.width(), h = image.height();
  if (image.isNull() || maxSide <= 0 || std::max(w, h) <= maxSide) return image;
  const long long longer = std::max(w, h);
  const int tw = std::max(1, static_cast<int>(w * static_cast<long long>(maxSide) / longer));
  const int th = std::max(1, static_cast<int>(h * static_cast<long long>(maxSide) / longer));
  QImage out(tw, th, QImage::Format_ARGB32_Premultiplied);
  if (out.isNull()) return out;
  // Each pixel of the scan falls in one pixel of the result, which takes the
  // mean of its own: columns from[c] up to from[c + 1], and the rows that
  // come to the same result row.
  std::vector<int> from(tw + 1);
  for (int c = 0; c <= tw; ++c)
    from[c] = static_cast<int>((static_cast<long long>(c) * w + tw - 1) / tw);
  const bool oneBit =
      image.format() == QImage::Format_Mono || image.format() == QImage::Format_MonoLSB;
  // A one-bit scan is counted in its own bits (its colours would take 32
  // times the memory); any other is turned to colours a band of rows at a time.
  const QImage mono =
      image.format() == QImage::Format_MonoLSB ? image.convertToFormat(QImage::Format_Mono) : image;
  if (oneBit && mono.isNull()) return QImage();
  QRgb colour[2] = {qRgb(0, 0, 0), qRgb(255, 255, 255)};
  for (int i = 0; oneBit && i < std::min(2, static_cast<int>(image.colorCount())); ++i)
    colour[i] = qPremultiply(image.color(i));
  // One-bit: the count of pixels of colour 1; else the four channels.
  std::vector<std::uint64_t> sum(static_cast<size_t>(tw) * (oneBit ? 1 : 4));
  long long rows = 0;  // scan rows in the result row so far
  int row = 0;
  auto flush = [&] {
    auto *line = reinterpret_cast<QRgb *>(out.scanLine(row));
    for (int c = 0; c < tw; ++c) {
      const double n = static_cast<double>(std::max(1LL, rows * (from[c + 1] - from[c])));
      double ch[4];
      if (oneBit) {
        const double ones = static_cast<double>(sum[c]) / n, zeros = 1 - ones;
        ch[0] = ones * qRed(colour[1]) + zeros * qRed(colour[0]);
        ch[1] = ones * qGreen(colour[1]) + zeros * qGreen(colour[0]);
        ch[2] = ones * qBlue(colour[1]) + zeros * qBlue(colour[0]);
        ch[3] = ones * qAlpha(colour[1]) + zeros * qAlpha(colour[0]);
      } else {
        for (int k = 0; k < 4; ++k) ch[k] = static_cast<double>(sum[c * 4 + k]) / n;
      }
      line[c] = qRgba(int(ch[0] + 0.5), int(ch[1] + 0.5), int(ch[2] + 0.5), int(ch[3] + 0.5));
    }
    std::fill(sum.begin(), sum.end(), 0);
    rows = 0;
  };
  // The ones in each byte, and the ones before each byte of a row.
  static const auto kOnes = [] {
    std::array<std::uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i) t[i] = static_cast<std::uint8_t>(std::popcount(unsigned(i)));
    return t;
  }();
  const int bytes = (w + 7) / 8;
  std::vector<int> before(bytes + 1, 0);
  auto countRow = [&](const uchar *bits) {
    for (int i = 0; i < bytes; ++i) before[i + 1] = before[i] + kOnes[bits[i]];
    auto upTo = [&](int x) {
      const int k = x & 7;
      return before[x >> 3] + (k ? kOnes[bits[x >> 3] >> (8 - k)] : 0);
    };
    int last = upTo(from[0]);
    for (int c = 0; c < tw; ++c) {
      const int next = upTo(from[c + 1]);
      sum[c] += next - last;
      last = next;
    }
  };
  auto addRow = [&](const QRgb *px) {
    for (int c = 0; c < tw; ++c) {
      std::uint64_t r = 0, g = 0, b = 0, a = 0;
      for (int x = from[c]; x < from[c + 1]; ++x)
        r += qRed(px[x]), g += qGreen(px[x]), b += qBlue(px[x]), a += qAlpha(px[x]);
      std::uint64_t *s = &sum[c * 4];
      s[0] += r, s[1] += g, s[2] += b, s[3] += a;
    }
  };
  constexpr int kBand = 256;
  QImage band;
  for (int y = 0; y < h; ++y) {
    const int to = static_cast<int>(static_cast<long long>(y) * th / h);
    if (to != row) flush(), row = to;
    ++rows;
    if (oneBit) {
      countRow(mono.constScanLine(y));
      continue;
    }
    if (y % kBand == 0) {
      band = image.copy(0, y, w, std::min(kBand, h - y))
                 .convertToFormat(QImage::Format_ARGB32_Premultiplied);
      if (band.isNull()) return QImage();
    }
    addRow(reinterpret_cast<const QRgb *>(band.constScanLine(y % kBand)));
  }
  flush();
  return out;
}

}  // namespace varnoth::cad
