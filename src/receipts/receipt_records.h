#pragma once
#include <QString>
#include <array>

#include "frames/frame_buffer.h"

// Replies of the receipt memory turned into the texts the windows show.
// Pure: no widget, no bus; the reply is taken as it came, never examined.

// One value box of the receipt totals window.
struct TotalsBox {
  const char* name;         // objectName of the text box
  const char* caption;      // caption of its frame
  const char* initialText;  // shown before the first read
};

inline constexpr int kTotalsBoxCount = 12;
// In the order of their fields in the reply.
extern const std::array<TotalsBox, kTotalsBoxCount> kTotalsBoxes;

// The twelve texts of a receipt totals reply, in the order of kTotalsBoxes.
std::array<QString, kTotalsBoxCount> DecodeReceiptTotals(const FrameBuffer& reply);

// Entries of the operation type list; the position is the type code.
inline constexpr int kOperationTypeCount = 6;
extern const std::array<const char*, kOperationTypeCount> kOperationTypes;

struct ReceiptOperation {
  bool cancelled = false;  // bit 7 of byte 10
  int typeCode = 0;        // byte 10 mod 8: 0 to 7, of which 6 and 7 have no entry
  QString iloscSztuk;
  QString cena;
  QString naleznosc;
  QString numerTowaru;
};

ReceiptOperation DecodeReceiptOperation(const FrameBuffer& reply);

// Position in the type list for a type code, or -1 when the list has no entry for it.
int OperationTypeEntry(int typeCode);
