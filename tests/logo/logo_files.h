#pragma once
#include <QByteArray>
#include <QImage>
#include <QString>
#include <cstdint>
#include <vector>

// Bitmap files for the logo tests.

// Where the build put the bitmaps ImageMagick wrote.
QString Fixture(const char* name);
QByteArray ReadAll(const QString& path);
bool WriteFile(const QString& path, const QByteArray& bytes);

// A two-colour bitmap 192 pixels wide with the given pixel data (24 bytes a row,
// bottom-up unless `height` is negative), written byte by byte.
QByteArray OneBitBmp(int height, const QByteArray& pixels, bool blackFirst = true);

// Little-endian 32-bit field of a file header.
std::int32_t Field32(const QByteArray& file, int at);

// Colour-table order of a two-colour bitmap: entry 0 black and entry 1 white, or the reverse.
bool BlackFirst(const QByteArray& file);
bool WhiteFirst(const QByteArray& file);

// Same picture with its rows stored top-down (negative height), for a bottom-up file
// with its pixel data at byte 62.
QByteArray TopDown(const QByteArray& bottomUp);

// Black pixel of a picture as the image loader shows it.
bool IsBlack(const QImage& picture, int x, int y);

// A PNG of width x height grey dots whose data is one white line: enough for the reader to
// tell its size and kind.
QByteArray GreyPngHeader(int width, int height);
