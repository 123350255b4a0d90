#pragma once
#include <QByteArrayView>
#include <QSaveFile>
#include <QString>

// A file the tool writes is whole or not there: it is written to a temporary file
// that replaces the old one only once every byte is on the disk. On a full disk or
// past a file-size limit the old file stays as it was and the caller gets the
// system's reason ("No space left on device", "File too large").
//
// Qt's own QSaveFile::commit() misses a failed last flush and ignores the sync's
// errors, and a write cut short leaves no reason at all; these three do not.

// Opens file without Qt's write buffer: each write reaches the system at once, so a
// failure shows where it happens, with its reason.
bool OpenWhole(QSaveFile& file);

// Writes all of bytes. After a short write the rest is tried again: a full disk
// then fails at once with its reason, which file keeps. Nothing is written after a
// failure.
bool WriteWhole(QSaveFile& file, QByteArrayView bytes);

// Puts the file (opened by OpenWhole) in place of the old one once it is whole and
// on the disk; otherwise removes it and gives the first reason it failed (when error
// is given), be it in opening, writing or here.
bool CommitWhole(QSaveFile& file, QString* error);

// A write past the file-size limit (ulimit -f) then fails with EFBIG, reported and
// leaving the old file, instead of killing the program. Call at the top of main().
void IgnoreFileSizeSignal();
