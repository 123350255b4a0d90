#include "logo/picture/picture_whole.h"

#include <QIODevice>
#include <cmath>
#include <cstring>

namespace {

enum class Walk { Whole, Cut, Unknown };

// The device's bytes from the start, read in blocks; skipping uses seek.
class ByteWalker {
 public:
  explicit ByteWalker(QIODevice& device) : device_(device) {}
  // The next byte, or -1 at the end.
  int Next() {
    if (at_ == block_.size() && !Fill()) return -1;
    return static_cast<uchar>(block_[at_++]);
  }
  // Little- or big-endian numbers; -1 at the end.
  qint64 Le(int bytes) { return Number(bytes, false); }
  qint64 Be(int bytes) { return Number(bytes, true); }
  // False when the file ends first.
  bool Skip(qint64 n) {
    const qint64 here = static_cast<qint64>(block_.size()) - at_;
    if (n <= here) {
      at_ += n;
      return true;
    }
    const qint64 target = device_.pos() + (n - here);
    if (target > device_.size() || !device_.seek(target)) return false;
    block_.clear();
    at_ = 0;
    return true;
  }
  // Moves to the byte after the first `value` from here; false at the end.
  bool SkipPast(char value) {
    for (;;) {
      if (at_ == block_.size() && !Fill()) return false;
      const char* start = block_.constData() + at_;
      const void* hit = std::memchr(start, value, static_cast<std::size_t>(block_.size() - at_));
      if (hit != nullptr) {
        at_ += static_cast<const char*>(hit) - start + 1;
        return true;
      }
      at_ = block_.size();
    }
  }

 private:
  bool Fill() {
    block_ = device_.read(1 << 16);
    at_ = 0;
    return !block_.isEmpty();
  }
  qint64 Number(int bytes, bool bigEndian) {
    qint64 v = 0;
    for (int i = 0; i < bytes; ++i) {
      const int b = Next();
      if (b < 0) return -1;
      v = bigEndian ? (v << 8) | b : v | (qint64{b} << (8 * i));
    }
    return v;
  }
  QIODevice& device_;
  QByteArray block_;
  qsizetype at_ = 0;
};

// The pixel data the header promises; RLE data is walked to its end-of-bitmap code.
Walk Bmp(ByteWalker& in, qint64 fileSize) {
  if (in.Next() != 'B' || in.Next() != 'M' || !in.Skip(8)) return Walk::Unknown;
  const qint64 offset = in.Le(4), infoSize = in.Le(4);
  qint64 width = 0, height = 0, bits = 0, compression = 0;
  if (infoSize == 12) {
    width = in.Le(2);
    height = in.Le(2);
    in.Skip(2);
    bits = in.Le(2);
  } else if (infoSize >= 40 && infoSize <= 124) {
    width = static_cast<qint32>(in.Le(4));
    height = static_cast<qint32>(in.Le(4));
    in.Skip(2);
    bits = in.Le(2);
    compression = in.Le(4);
  } else {
    return Walk::Unknown;
  }
  if (width <= 0 || height == 0 || bits <= 0 || offset < 14 + infoSize) return Walk::Unknown;
  if (compression == 0 || compression == 3 || compression == 6) {  // plain pixels, with or without masks
    const qint64 stride = (width * bits + 31) / 32 * 4;
    const double need = static_cast<double>(offset) + static_cast<double>(stride) * std::abs(static_cast<double>(height));
    return need > static_cast<double>(fileSize) ? Walk::Cut : Walk::Whole;
  }
  if (compression != 1 && compression != 2) return Walk::Unknown;
  // RLE8 (1) or RLE4 (2): pairs of a count and a value; a zero count starts an escape.
  const qint64 read = 18 + (infoSize == 12 ? 8 : 16);  // the header fields read so far
  if (!in.Skip(offset - read)) return Walk::Cut;
  for (;;) {
    const int count = in.Next(), value = in.Next();
    if (value < 0) return Walk::Cut;
    if (count > 0) continue;
    if (value == 1) return Walk::Whole;  // end of the bitmap
    if (value == 0) continue;            // end of a line
    if (value == 2) {                    // a jump
      if (!in.Skip(2)) return Walk::Cut;
      continue;
    }
    // That many dots as they are, padded to an even number of bytes.
    const qint64 bytes = compression == 1 ? value : (value + 1) / 2;
    if (!in.Skip(bytes + bytes % 2)) return Walk::Cut;
  }
}

// Segments up to the end-of-image marker, each scan's coded data to the marker after it.
Walk Jpeg(ByteWalker& in) {
  if (in.Next() != 0xFF || in.Next() != 0xD8) return Walk::Unknown;
  int marker = -1;
  for (;;) {
    if (marker < 0) {
      const int b = in.Next();
      if (b < 0) return Walk::Cut;
      if (b != 0xFF) return Walk::Unknown;
      do marker = in.Next();
      while (marker == 0xFF);
      if (marker < 0) return Walk::Cut;
    }
    const int m = marker;
    marker = -1;
    if (m == 0xD9) return Walk::Whole;
    if ((m >= 0xD0 && m <= 0xD8) || m == 0x01) continue;  // markers without a length
    const qint64 length = in.Be(2);
    if (length < 0) return Walk::Cut;
    if (length < 2) return Walk::Unknown;
    if (!in.Skip(length - 2)) return Walk::Cut;
    if (m != 0xDA) continue;
    // Coded data: 0xFF is followed by 0 (a stuffed byte), a restart marker, or the next marker.
    while (marker < 0) {
      if (!in.SkipPast('\xff')) return Walk::Cut;
      int next;
      do next = in.Next();
      while (next == 0xFF);
      if (next < 0) return Walk::Cut;
      if (next != 0 && (next < 0xD0 || next > 0xD7)) marker = next;
    }
  }
}

// Blocks up to the trailer.
Walk Gif(ByteWalker& in) {
  auto subBlocks = [&in] {
    for (;;) {
      const int size = in.Next();
      if (size < 0) return false;
      if (size == 0) return true;
      if (!in.Skip(size)) return false;
    }
  };
  if (!in.Skip(10)) return Walk::Cut;
  const int flags = in.Next();
  if (flags < 0 || !in.Skip(2)) return Walk::Cut;
  if ((flags & 0x80) && !in.Skip(3 << ((flags & 7) + 1))) return Walk::Cut;
  for (;;) {
    switch (in.Next()) {
      case -1:
        return Walk::Cut;
      case 0x3B:
        return Walk::Whole;
      case 0x21:  // an extension: its label, then its data
        if (in.Next() < 0 || !subBlocks()) return Walk::Cut;
        break;
      case 0x2C: {  // a picture: its place, its own colours, the code size, the data
        if (!in.Skip(8)) return Walk::Cut;
        const int local = in.Next();
        if (local < 0) return Walk::Cut;
        if ((local & 0x80) && !in.Skip(3 << ((local & 7) + 1))) return Walk::Cut;
        if (in.Next() < 0 || !subBlocks()) return Walk::Cut;
        break;
      }
      default:
        return Walk::Unknown;
    }
  }
}

// Chunks up to IEND.
Walk Png(ByteWalker& in) {
  if (!in.Skip(8)) return Walk::Cut;
  for (;;) {
    const qint64 length = in.Be(4), type = in.Be(4);
    if (type < 0) return Walk::Cut;
    if (!in.Skip(length + 4)) return Walk::Cut;  // the data and its checksum
    if (type == 0x49454E44) return Walk::Whole;  // "IEND"
  }
}

}  // namespace

bool PictureCutShort(QIODevice& device, const QByteArray& format) {
  if (device.isSequential()) return false;
  const qint64 start = device.pos();
  if (!device.seek(0)) return false;
  ByteWalker in(device);
  const QByteArray f = format.toLower();
  Walk walk = Walk::Unknown;
  if (f == "bmp" || f == "dib")
    walk = Bmp(in, device.size());
  else if (f == "jpeg" || f == "jpg")
    walk = Jpeg(in);
  else if (f == "gif")
    walk = Gif(in);
  else if (f == "png")
    walk = Png(in);
  device.seek(start);
  return walk == Walk::Cut;
}
