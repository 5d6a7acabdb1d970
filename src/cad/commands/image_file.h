#pragma once

// The pixels of the image files that a drawing's images show (PNG, JPEG,
// TIFF, ...), read in one way for attaching, drawing and plotting: a file
// is taken only when all of its pixels decode (a truncated file is no
// image) and when its pixels take no more than a gigabyte in the file's own
// format (a one-bit scan far less than a colour one of the same size) and
// number no more than kMaxImagePixels, so that a header claiming a size the
// file cannot hold never takes the memory.

#include <QImage>

#include <filesystem>
#include <string>

namespace varnoth::cad {

// A scan of 20 000 × 20 000 pixels (an A0 sheet at 600 dots an inch).
inline constexpr long long kMaxImagePixels = 20000LL * 20000LL;

// The image in the file; a null image with the reason in `*why` ("内容不是
// 能识别的图像格式", "图像数据不完整或已损坏", or, past a bound, "图像过大（
// 20000 × 20000 像素，需 1.5 GB 内存，上限 1 GB）": the memory its pixels
// would take in the file's own format, or "图像过大（30000 × 30000 像素，
// 上限 4 亿像素）") when it cannot be had.
QImage ReadImageFile(const std::filesystem::path &file, std::string *why = nullptr);

// The image at most `maxSide` pixels on its longer side, each pixel the mean
// of the pixels it stands for (premultiplied ARGB32); a smaller image as it
// is. A large scan is never turned to colours whole: a one-bit scan of
// 20 000 × 20 000 pixels takes 50 MB, in colours it would take 1.6 GB.
QImage ShrinkImage(const QImage &image, int maxSide);

}  // namespace varnoth::cad
