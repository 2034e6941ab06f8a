#pragma once
// Conversions between the engines' pictures and Qt's, for the clipboard, the image-editor hand-off
// and the screen.
#include <QImage>

#include "raster/bitmap.h"

namespace quill::app {

// A copy of the picture as a 32-bit QImage (any pixel format of the picture).
QImage ToQImage(const raster::Bitmap& picture);
// A view of a 32-bit picture without copying; it lives only as long as the picture is unchanged.
QImage WrapBitmap32(const raster::Bitmap& picture);
// The QImage as a 32-bit picture; empty for a null image.
raster::Bitmap FromQImage(const QImage& image);

// Colour values 0x00BBGGRR <-> QColor.
QColor ToQColor(int32_t color);
int32_t FromQColor(const QColor& color);

}  // namespace quill::app
