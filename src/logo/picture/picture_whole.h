#pragma once
#include <QByteArray>

class QIODevice;

// Qt's readers of BMP, JPEG and GIF give a picture cut short without an error, the part
// missing black or grey; this walks the file's own structure to its end instead. PNG is
// walked too, for a message that says why. True when the data ends before the picture
// does; false for a whole file, another format, or one too broken to tell (the reader
// then judges it). The device's position is kept.
bool PictureCutShort(QIODevice& device, const QByteArray& format);
