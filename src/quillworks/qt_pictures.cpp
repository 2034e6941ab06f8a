/*
 * Converts between engine bitmaps and QImage or QColor. A 32-bit bitmap already has Qt's RGB32
 * byte layout, so it is wrapped, or copied row by row. Any other pixel format is rebuilt pixel by
 * pixel through the bitmap's colour lookup. Colours are split into red, green and blue with the
 * raster helpers in both directions.
 */
#include "qt_pictures.h"

#include <QColor>
#include <cstring>

namespace quill::app {

QImage WrapBitmap32(const raster::Bitmap& picture) {
  if (picture.Empty() || picture.Format() != core::PixelFormat::Bit32) return {};
  // The bitmap keeps B, G, R, reserved per pixel, which is Qt's RGB32 on a little-endian machine.
  return QImage(picture.Data(), picture.Width(), picture.Height(), static_cast<qsizetype>(picture.Stride()),
                QImage::Format_RGB32);
}

QImage ToQImage(const raster::Bitmap& picture) {
  if (picture.Empty()) return {};
  // copy() detaches the image from the bitmap's memory, so the result stays valid after the
  // picture changes.
  if (picture.Format() == core::PixelFormat::Bit32) return WrapBitmap32(picture).copy();
  QImage image(picture.Width(), picture.Height(), QImage::Format_RGB32);
  for (int32_t y = 0; y < picture.Height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int32_t x = 0; x < picture.Width(); ++x) {
      const int32_t c = picture.PixelColor(x, y);
      row[x] = qRgb(raster::RedOf(c), raster::GreenOf(c), raster::BlueOf(c));
    }
  }
  return image;
}

raster::Bitmap FromQImage(const QImage& image) {
  raster::Bitmap picture;
  if (image.isNull()) return picture;
  // Every source format, alpha formats included, is first brought to RGB32 so that each row
  // matches the bitmap's 4-byte pixel layout.
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  picture.Reset(rgb.width(), rgb.height(), core::PixelFormat::Bit32);
  // Only width*4 bytes are copied per row, because the QImage and the bitmap may pad their rows to
  // different strides.
  const size_t rowBytes = static_cast<size_t>(rgb.width()) * 4;
  for (int y = 0; y < rgb.height(); ++y)
    std::memcpy(picture.ScanLine(y), rgb.constScanLine(y), rowBytes);
  return picture;
}

QColor ToQColor(int32_t color) {
  return QColor(raster::RedOf(color), raster::GreenOf(color), raster::BlueOf(color));
}

int32_t FromQColor(const QColor& color) {
  return raster::ColorValue(static_cast<uint8_t>(color.red()), static_cast<uint8_t>(color.green()),
                            static_cast<uint8_t>(color.blue()));
}

}  // namespace quill::app
