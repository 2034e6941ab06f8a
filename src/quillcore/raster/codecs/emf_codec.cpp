// Enhanced metafiles: reading the pictures that consist of bitmap records (BitBlt, StretchBlt,
// StretchDIBits, SetDIBitsToDevice) and, through the player (emf_player.h), drawings; and
// writing an image as one BitBlt record, which is how the ".wmf" saving stores a picture.
#include <algorithm>
#include <cstring>

#include "raster/codecs/codec_util.h"
#include "raster/codecs/emf_player.h"

namespace quill::raster::codecs {
namespace {

constexpr uint32_t kEmrHeader = 1, kEmrEof = 14, kEmrBitBlt = 76, kEmrStretchBlt = 77,
                   kEmrSetDIBitsToDevice = 80, kEmrStretchDIBits = 81;
constexpr uint32_t kEmfSignature = 0x464D4520;  // " EMF"
constexpr uint32_t kSrcCopy = 0x00CC0020, kBlackness = 0x00000042, kWhiteness = 0x00FF0062;

struct BitmapRecord {
  int32_t xDest = 0, yDest = 0, cxDest = 0, cyDest = 0;
  int32_t xSrc = 0, ySrc = 0, cxSrc = 0, cySrc = 0;
  uint32_t rop = kSrcCopy;
  bool sourceFromBottom = false;  // DIB calls count ySrc from the bottom of a bottom-up DIB
  Bytes info, bits;               // empty for a pattern-only BitBlt
};

int32_t I32(const uint8_t* p) {
  return static_cast<int32_t>(Le32(p));
}

// The DIB of a record: both parts must lie inside the record.
bool RecordDib(Bytes record, uint32_t offInfo, uint32_t cbInfo, uint32_t offBits, uint32_t cbBits,
               BitmapRecord& r) {
  if (cbInfo == 0) return true;
  if (!HasBytes(record, offInfo, cbInfo) || !HasBytes(record, offBits, cbBits)) return false;
  r.info = record.subspan(offInfo, cbInfo);
  r.bits = record.subspan(offBits, cbBits);
  return true;
}

bool ParseRecord(uint32_t type, Bytes rec, BitmapRecord& r) {
  const uint8_t* p = rec.data();
  if (type == kEmrBitBlt || type == kEmrStretchBlt) {
    if (rec.size() < (type == kEmrBitBlt ? 100u : 108u)) return false;
    r.xDest = I32(p + 24), r.yDest = I32(p + 28), r.cxDest = I32(p + 32), r.cyDest = I32(p + 36);
    r.rop = Le32(p + 40);
    r.xSrc = I32(p + 44), r.ySrc = I32(p + 48);
    r.cxSrc = type == kEmrBitBlt ? r.cxDest : I32(p + 100);
    r.cySrc = type == kEmrBitBlt ? r.cyDest : I32(p + 104);
    if (Le32(p + 80) != 0) return false;  // colours given as palette indices: not supported
    return RecordDib(rec, Le32(p + 84), Le32(p + 88), Le32(p + 92), Le32(p + 96), r);
  }
  if (type == kEmrStretchDIBits || type == kEmrSetDIBitsToDevice) {
    if (rec.size() < (type == kEmrStretchDIBits ? 80u : 76u)) return false;
    r.xDest = I32(p + 24), r.yDest = I32(p + 28);
    r.xSrc = I32(p + 32), r.ySrc = I32(p + 36), r.cxSrc = I32(p + 40), r.cySrc = I32(p + 44);
    if (Le32(p + 64) != 0) return false;
    if (type == kEmrStretchDIBits) {
      r.rop = Le32(p + 68);
      r.cxDest = I32(p + 72), r.cyDest = I32(p + 76);
    } else {
      if (Le32(p + 68) != 0) return false;  // banded transfers are not supported
      r.cxDest = r.cxSrc, r.cyDest = r.cySrc;
    }
    r.sourceFromBottom = true;
    return RecordDib(rec, Le32(p + 48), Le32(p + 52), Le32(p + 56), Le32(p + 60), r) && !r.info.empty();
  }
  return false;
}

// The canvas rows (or columns) a transfer of `size` pixels starting at `dest` covers, and the
// step within the transfer that each of them takes; a negative size mirrors the transfer.
struct Span {
  int64_t first = 0, last = -1;  // canvas positions, inclusive
};

Span Clip(int64_t dest, int64_t size, int64_t origin, int64_t canvas) {
  const int64_t length = size < 0 ? -size : size;
  // Non-mirrored steps k land on dest - origin + k; mirrored ones on dest - origin - k - 1.
  const int64_t start = size < 0 ? dest - origin - length : dest - origin;
  return {std::max<int64_t>(0, start), std::min<int64_t>(canvas - 1, start + length - 1)};
}

int64_t StepAt(int64_t position, int64_t dest, int64_t size, int64_t origin) {
  return size < 0 ? dest - origin - 1 - position : position - (dest - origin);
}

// Nearest-neighbour transfer of the record's source rectangle onto the 24-bit canvas. Only the
// part inside the canvas is visited, so a transfer declared billions of pixels wide costs no
// more than the canvas. Returns the number of pixels visited.
int64_t Draw(const BitmapRecord& r, const Bitmap& dib, bool dibTopDown, int32_t originX, int32_t originY,
             Bitmap& canvas) {
  const int64_t cx = std::abs(static_cast<int64_t>(r.cxDest)), cy = std::abs(static_cast<int64_t>(r.cyDest));
  const int64_t sw = std::abs(static_cast<int64_t>(r.cxSrc)), sh = std::abs(static_cast<int64_t>(r.cySrc));
  if (cx == 0 || cy == 0 || sw == 0 || sh == 0) return 0;
  int64_t srcTop = r.ySrc;
  if (r.sourceFromBottom && !dibTopDown) srcTop = static_cast<int64_t>(dib.Height()) - r.ySrc - sh;
  const Span rows = Clip(r.yDest, r.cyDest, originY, canvas.Height());
  const Span cols = Clip(r.xDest, r.cxDest, originX, canvas.Width());
  if (rows.last < rows.first || cols.last < cols.first) return 0;
  std::vector<uint8_t> row(static_cast<size_t>(dib.Width()) * 3);
  int64_t cachedRow = -1;
  for (int64_t ty = rows.first; ty <= rows.last; ++ty) {
    const int64_t dy = StepAt(ty, r.yDest, r.cyDest, originY);
    const int64_t sy = srcTop + dy * sh / cy;
    if (sy < 0 || sy >= dib.Height()) continue;
    if (sy != cachedRow) {
      RowToBgr(dib, static_cast<int32_t>(sy), row.data());
      cachedRow = sy;
    }
    uint8_t* dst = canvas.ScanLine(static_cast<int32_t>(ty));
    for (int64_t tx = cols.first; tx <= cols.last; ++tx) {
      const int64_t dx = StepAt(tx, r.xDest, r.cxDest, originX);
      const int64_t sx = static_cast<int64_t>(r.xSrc) + dx * sw / cx;
      if (sx < 0 || sx >= dib.Width()) continue;
      std::memcpy(dst + 3 * tx, row.data() + 3 * sx, 3);
    }
  }
  return (rows.last - rows.first + 1) * (cols.last - cols.first + 1);
}

int64_t Fill(const BitmapRecord& r, uint8_t value, int32_t originX, int32_t originY, Bitmap& canvas) {
  const int64_t x0 = std::max<int64_t>(0, static_cast<int64_t>(r.xDest) - originX);
  const int64_t y0 = std::max<int64_t>(0, static_cast<int64_t>(r.yDest) - originY);
  const int64_t x1 = std::min<int64_t>(canvas.Width(), static_cast<int64_t>(r.xDest) - originX + r.cxDest);
  const int64_t y1 = std::min<int64_t>(canvas.Height(), static_cast<int64_t>(r.yDest) - originY + r.cyDest);
  if (x1 <= x0 || y1 <= y0) return 0;
  for (int64_t y = y0; y < y1; ++y) {
    std::memset(canvas.ScanLine(static_cast<int32_t>(y)) + 3 * x0, value, static_cast<size_t>(3 * (x1 - x0)));
  }
  return (x1 - x0) * (y1 - y0);
}

}  // namespace

bool EmfBitmapDestination(uint32_t type, Bytes record, int32_t destination[4], uint32_t& rop,
                          bool& hasBitmap) {
  BitmapRecord r;
  if (!ParseRecord(type, record, r)) return false;
  destination[0] = r.xDest, destination[1] = r.yDest, destination[2] = r.cxDest, destination[3] = r.cyDest;
  rop = r.rop;
  hasBitmap = !r.info.empty();
  return true;
}

bool DrawEmfBitmap(uint32_t type, Bytes record, int64_t x, int64_t y, int64_t width, int64_t height,
                   Bitmap& canvas, int64_t& spent, std::string* error) {
  BitmapRecord r;
  if (!ParseRecord(type, record, r)) return Fail(error, "metafile bitmap record is damaged");
  const auto fits = [](int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; };
  if (!fits(x) || !fits(y) || !fits(width) || !fits(height)) return true;  // nowhere near the picture
  r.xDest = static_cast<int32_t>(x), r.yDest = static_cast<int32_t>(y);
  r.cxDest = static_cast<int32_t>(width), r.cyDest = static_cast<int32_t>(height);
  if (r.info.empty()) {
    if (r.rop == kBlackness || r.rop == kWhiteness)
      spent += Fill(r, r.rop == kBlackness ? 0 : 255, 0, 0, canvas);
    return true;
  }
  DibHeader h;
  Bitmap dib;
  if (!ParseDibHeader(r.info, h, error) || !DecodeDibPixels(h, r.bits, dib, error)) return false;
  spent += Draw(r, dib, h.topDown, 0, 0, canvas) + dib.Width() * static_cast<int64_t>(dib.Height());
  return true;
}

bool ProbeEmf(Bytes data) {
  return data.size() >= 88 && Le32(data.data()) == kEmrHeader && Le32(data.data() + 40) == kEmfSignature;
}

bool DecodeEmf(Bytes data, std::string_view, Bitmap& out, std::string* error) {
  if (!ProbeEmf(data)) return Fail(error, "not an enhanced metafile");
  const uint32_t headerSize = Le32(data.data() + 4);
  if (headerSize < 88 || headerSize > data.size()) return Fail(error, "metafile header is truncated");
  std::vector<BitmapRecord> records;
  bool shapes = false, unsupported = false;
  size_t pos = headerSize;
  while (pos + 8 <= data.size()) {
    const uint32_t type = Le32(data.data() + pos), size = Le32(data.data() + pos + 4);
    if (size < 8 || size % 4 != 0 || size > data.size() - pos)
      return Fail(error, "metafile record is truncated");
    if (type == kEmrEof) break;
    shapes = shapes || IsShapeRecord(type);
    unsupported = unsupported || IsUnsupportedRecord(type);
    BitmapRecord record;
    if (ParseRecord(type, data.subspan(pos, size), record)) records.push_back(record);
    pos += size;
  }
  bool anyBitmap = false;
  for (const BitmapRecord& r : records)
    anyBitmap = anyBitmap || !r.info.empty();
  // Drawings are played record by record; pictures made of bitmaps alone keep the simpler copy
  // below, which shows them at their own pixel size.
  if (shapes || (!anyBitmap && unsupported)) return PlayEmf(data, out, error);
  if (!anyBitmap) return Fail(error, "metafile holds no bitmap");

  // The picture covers the bounds of the header (inclusive device units), or the union of the
  // transfers when the bounds are unset.
  int64_t left = I32(data.data() + 8), top = I32(data.data() + 12);
  int64_t right = I32(data.data() + 16), bottom = I32(data.data() + 20);
  if (right < left || bottom < top) {
    left = top = INT64_MAX;
    right = bottom = INT64_MIN;
    for (const BitmapRecord& r : records) {
      left = std::min<int64_t>(left, r.xDest), top = std::min<int64_t>(top, r.yDest);
      right = std::max<int64_t>(right,
                                static_cast<int64_t>(r.xDest) + std::abs(static_cast<int64_t>(r.cxDest)) - 1);
      bottom = std::max<int64_t>(
          bottom, static_cast<int64_t>(r.yDest) + std::abs(static_cast<int64_t>(r.cyDest)) - 1);
    }
  }
  const int64_t width = right - left + 1, height = bottom - top + 1;
  std::string reason;
  if (width <= 0 || height <= 0) return Fail(error, "metafile picture has no pixels");
  if (!CheckDecodeSize(width, height, &reason)) return Fail(error, reason);

  // One copy of a whole bitmap onto the whole picture keeps the bitmap's own pixel format.
  if (records.size() == 1 && !records[0].info.empty()) {
    const BitmapRecord& r = records[0];
    DibHeader h;
    if (!ParseDibHeader(r.info, h, error)) return false;
    if (r.rop == kSrcCopy && r.xDest == left && r.yDest == top && r.cxDest == width && r.cyDest == height &&
        r.xSrc == 0 && r.ySrc == 0 && r.cxSrc == h.width && r.cySrc == h.height && h.width == width &&
        h.height == height) {
      return DecodeDibPixels(h, r.bits, out, error);
    }
  }
  Bitmap canvas;
  if (!PrepareBitmap(canvas, width, height, PixelFormat::Bit24, error)) return false;
  std::memset(canvas.Data(), 255, canvas.DataSize());
  const auto originX = static_cast<int32_t>(left), originY = static_cast<int32_t>(top);
  // Real pictures paint their area a few times at most; a file that asks for far more work than
  // that is refused instead of keeping the program busy.
  const int64_t budget = 16 * width * height + (int64_t{1} << 20);
  int64_t spent = 0;
  for (const BitmapRecord& r : records) {
    if (spent > budget) return Fail(error, "metafile draws too many bitmaps");
    if (r.info.empty()) {
      if (r.rop == kBlackness || r.rop == kWhiteness)
        spent += Fill(r, r.rop == kBlackness ? 0 : 255, originX, originY, canvas);
      continue;
    }
    DibHeader h;
    Bitmap dib;
    if (!ParseDibHeader(r.info, h, error) || !DecodeDibPixels(h, r.bits, dib, error)) return false;
    spent +=
        Draw(r, dib, h.topDown, originX, originY, canvas) + dib.Width() * static_cast<int64_t>(dib.Height());
  }
  out = std::move(canvas);
  return true;
}

bool EncodeEmf(const Bitmap& image, std::vector<uint8_t>& out, std::string* error) {
  if (image.Bits() <= 8 && image.Colors().empty()) return Fail(error, "palette image without a palette");
  const std::vector<uint8_t> info = MakeDibInfo(image);
  const uint64_t stride = DibStride(image.Width(), DibBitsFor(image));
  const uint64_t bitsSize = stride * static_cast<uint64_t>(image.Height());
  constexpr uint32_t kHeaderSize = 108, kBitBltFixed = 100, kEofSize = 20;
  const uint64_t recordSize = kBitBltFixed + info.size() + bitsSize;
  const uint64_t total = kHeaderSize + recordSize + kEofSize;
  if (total > 0x7FFFFFFFu) return Fail(error, "image is too large for a metafile");
  const auto w = static_cast<uint32_t>(image.Width()), h = static_cast<uint32_t>(image.Height());
  // Picture frame in 0.01 mm at 96 pixels per inch, against a 1024 x 768 reference device.
  const auto hundredthsMm = [](uint32_t px) {
    return static_cast<uint32_t>((static_cast<uint64_t>(px) * 2540 + 48) / 96);
  };
  out.clear();
  out.reserve(static_cast<size_t>(total));
  PutLe32(out, kEmrHeader);
  PutLe32(out, kHeaderSize);
  for (uint32_t v : {0u, 0u, w - 1, h - 1})
    PutLe32(out, v);  // bounds
  for (uint32_t v : {0u, 0u, hundredthsMm(w) - 1, hundredthsMm(h) - 1})
    PutLe32(out, v);  // frame
  PutLe32(out, kEmfSignature);
  PutLe32(out, 0x10000);                       // version
  PutLe32(out, static_cast<uint32_t>(total));  // bytes
  PutLe32(out, 3);                             // records
  PutLe16(out, 1);                             // handles (the metafile itself)
  PutLe16(out, 0);
  PutLe32(out, 0);  // no description
  PutLe32(out, 0);
  PutLe32(out, 0);                                    // no palette entries
  PutLe32(out, 1024), PutLe32(out, 768);              // reference device in pixels
  PutLe32(out, 271), PutLe32(out, 203);               // and in millimetres (96 per inch)
  PutLe32(out, 0), PutLe32(out, 0), PutLe32(out, 0);  // no pixel format, no OpenGL
  PutLe32(out, 270933), PutLe32(out, 203200);         // reference device in micrometres

  PutLe32(out, kEmrBitBlt);
  PutLe32(out, static_cast<uint32_t>(recordSize));
  for (uint32_t v : {0u, 0u, w - 1, h - 1})
    PutLe32(out, v);  // bounds
  for (uint32_t v : {0u, 0u, w, h})
    PutLe32(out, v);  // destination
  PutLe32(out, kSrcCopy);
  PutLe32(out, 0), PutLe32(out, 0);  // source origin
  for (uint32_t v : {0x3F800000u, 0u, 0u, 0x3F800000u, 0u, 0u})
    PutLe32(out, v);         // identity transform
  PutLe32(out, 0x00FFFFFF);  // background colour
  PutLe32(out, 0);           // DIB_RGB_COLORS
  PutLe32(out, kBitBltFixed);
  PutLe32(out, static_cast<uint32_t>(info.size()));
  PutLe32(out, static_cast<uint32_t>(kBitBltFixed + info.size()));
  PutLe32(out, static_cast<uint32_t>(bitsSize));
  out.insert(out.end(), info.begin(), info.end());
  for (int32_t y = image.Height() - 1; y >= 0; --y) {
    const uint8_t* row = image.ScanLine(y);
    out.insert(out.end(), row, row + stride);
  }

  PutLe32(out, kEmrEof);
  PutLe32(out, kEofSize);
  PutLe32(out, 0);   // no palette entries
  PutLe32(out, 16);  // offset of the (absent) palette
  PutLe32(out, kEofSize);
  return true;
}

}  // namespace quill::raster::codecs
