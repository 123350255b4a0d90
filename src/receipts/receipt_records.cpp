/*
 * Tables and decoders that turn receipt-memory reply frames into the texts the windows show.
 * kTotalsBoxes and DecodeReceiptTotals share one order, so a window pairs each box with its text
 * by index alone. DecodeReceiptOperation splits one operation reply into its flag, type code and
 * number fields, and OperationTypeEntry maps that code onto kOperationTypes.
 */
#include "receipts/receipt_records.h"

#include "receipts/bcd_text.h"

const std::array<TotalsBox, kTotalsBoxCount> kTotalsBoxes{{
    {"SumaDodatnia", "Suma dodatnia", "suma dodatnia"},
    {"SumaUjemna", "Suma ujemna", "suma ujemna"},
    {"NumerSprzedawcy", "Numer sprzedawcy", "nr sprzedawcy"},
    {"NumerPLU", "Numer PLU", "Nr plu"},
    {"IloscOperacji", "Ilość operacji", "ilosc operacji"},
    {"IloscPaczek", "Ilość paczek", "ilosc paczek"},
    {"NumerRachunkuWWadze", "Numer rachunku w wadze", "nr rachunku w wadze"},
    {"Masa", "Masa", "Masa"},
    {"MiesiacDzien", "miesiąc - dzień", "miesiac"},
    {"GodzinaMinuta", "godzina - minuta", "godzina-minuta"},
    {"NrOperacjiWNastRachunku", "Numer operacji w nast. rachunku", "Nr operacji w nast. rachunku"},
    {"KodKlienta", "kod klienta", "kod klienta"},
}};

// Each field starts half its digit count after the one before, e.g. eight digits at 10, then the
// next at 14.
std::array<QString, kTotalsBoxCount> DecodeReceiptTotals(const FrameBuffer& reply) {
  // Bytes 19-20, 34-35 and 45-46 carry nothing the window shows.
  return {
      GetString8BCD(reply, 10),
      GetString8BCD(reply, 14),
      GetString2BCD(reply, 18),
      GetString4BCD(reply, 21),
      GetString4BCD(reply, 23),
      GetString4BCD(reply, 25),
      GetString6BCD(reply, 27),
      GetString8BCD(reply, 30),
      GetString2BCD(reply, 36) + QLatin1Char('-') + GetString2BCD(reply, 37),
      GetString2BCD(reply, 38) + QLatin1Char(':') + GetString2BCD(reply, 39),
      GetString4BCD(reply, 40),
      GetString6BCD(reply, 42),
  };
}

const std::array<const char*, kOperationTypeCount> kOperationTypes{{
    "produkt ważony",
    "????",
    "nieważony dodatni",
    "nieważony ujemny",
    "pomnożony nieważony dodatni",
    "pomnożony nieważony ujemny",
}};

ReceiptOperation DecodeReceiptOperation(const FrameBuffer& reply) {
  ReceiptOperation op;
  // Bit 7 marks a cancelled operation; mod 8 keeps bits 0 to 2 only. For example, byte 131 gives
  // cancelled with type 3, "nieważony ujemny".
  op.cancelled = reply[10] >= 128;
  op.typeCode = reply[10] % 8;
  op.iloscSztuk = GetString6BCD(reply, 12);
  op.cena = GetString6BCD(reply, 15);
  op.naleznosc = GetString6BCD(reply, 18);
  op.numerTowaru = GetString4BCD(reply, 21);
  return op;
}

int OperationTypeEntry(int typeCode) {
  // Codes 6 and 7 and negative codes get -1.
  return typeCode >= 0 && typeCode < kOperationTypeCount ? typeCode : -1;
}
