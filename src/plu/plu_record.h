#pragma once
#include <QChar>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>

#include "frames/frame_buffer.h"

// One product as the PLU window holds it, and the byte form of its nine rows.
// No widgets here: the window copies its controls into a PluRecord and back.

inline constexpr int kPluRows = 9;
inline constexpr int kPluTextBytes = 24;
inline constexpr int kPluRowBytes = 32;          // 24 text bytes and 8 data bytes
inline constexpr int kPluFirstPayloadByte = 10;  // frame index of the row's first byte
inline constexpr int kMaxPluNr = 1000;
// A list position meaning "no item chosen", as QComboBox reports it.
inline constexpr int kNoChoice = -1;

inline constexpr int kPluVatCount = 4;
inline constexpr int kPluGroupCount = 40;
inline constexpr int kPluTypeCount = 4;

struct PluRecord {
  int PluNr = 0;                         // 0 to 1000; travels in frame bytes 7 and 8
  std::array<QString, kPluRows> Text;    // Text[0] is Text0 (the name), Text[1] to Text[8] Text1 to Text8
  QString Price;                         // normal form "dddd.dd"
  QString Offer;                         // as Price
  QString KodZwiazany;                   // normal form 12 digits
  QString OkresTrwalosci;                // normal form 6 digits
  int VAT = 0;                           // 0 to 3
  int NrGrupyTowarowej = 0;              // 0 to 39; kNoChoice after a read of an undefined group byte
  int ProductType = 0;                   // 0 to 3
  int Blokada = 0;                       // 0 or 1
  int AktywnaCena = 0;                   // 0 or 1
};

enum class PluField {
  Text,  // PluFault::textRow tells which of Text0 to Text8
  Price,
  Offer,
  KodZwiazany,
  OkresTrwalosci,
  VAT,
  NrGrupyTowarowej,
  ProductType,
  Blokada,
  AktywnaCena,
};

// Why a record cannot be sent. Nothing of such a record may reach the scale.
struct PluFault {
  enum class Kind {
    NotADigit,     // a digit position of a digit field holds another character
    NoByte,        // a text character the code page cannot carry
    NoChoice,      // a list value outside its items (no item chosen)
    NotAPrice,     // Price or Offer is neither a number nor in the normal form
  };
  Kind kind = Kind::NotADigit;
  PluField field = PluField::Text;
  int textRow = 0;    // for PluField::Text
  // 0-based place of the character in the text as passed (not its normal form), for
  // NotADigit and NoByte. No surrogate pair stands before it: such a pair is itself
  // the first character that cannot be sent.
  int position = 0;
  QString character;  // the whole character at that place, surrogate pairs included
};

using PluRowPayload = std::array<std::uint8_t, kPluRowBytes>;

struct PluRows {
  std::array<PluRowPayload, kPluRows> rows{};  // frame bytes 10 to 41 of rows 0 to 8
  // The normal forms the rows were packed from; the window shows them in place of what it passed.
  QString Price;
  QString Offer;
  QString KodZwiazany;
  QString OkresTrwalosci;
  // Set when the record cannot be sent; rows are then not to be used.
  std::optional<PluFault> fault;
};

// The bytes a record's nine rows are laid out from, however its fields were packed: the
// windows and price lists pack digits only, a snapshot packs back the bytes it read.
struct PluPacked {
  std::array<std::array<std::uint8_t, kPluTextBytes>, kPluRows> text{};
  std::array<std::uint8_t, 3> price{}, offer{}, codeHigh{}, codeLow{}, shelf{};
  std::uint8_t vatGroup = 0;  // byte 37: 64 * VAT + 16 * tens + units of the group
  std::uint8_t flags = 0;     // byte 41
};
// The one layout of the nine rows: row 0 name, price, VAT and group, the code's last six
// digits and the flags; row 1 the first description, the offer and the shelf life; row 3
// the third description and the code's first six digits; each other row its description.
// Every row repeats the data of the row before it except where it sets its own.
std::array<PluRowPayload, kPluRows> LayPluRows(const PluPacked& packed);

// The nine row payloads of a record and the normal forms of its digit fields.
PluRows EncodePluRows(const PluRecord& record);

// Sets the fields that the given row carries from bytes 10 to 41 of its read reply and
// leaves every other field as it was. A row outside 0 to 8 changes nothing and gives false.
bool DecodePluRow(PluRecord& record, int row, const FrameBuffer& reply);

// What a price or offer box is sent as, "dddd.dd" and possibly more characters that
// are not sent; nothing when the text cannot be a price:
// - empty: "0000.00";
// - a number of up to four digits, optionally a point or a comma and up to two
//   digits ("12,5", "7", "1234.", ".5"): that number, "0012.50", "0007.00";
// - otherwise zeros in front up to 7 characters, kept when its 5th character is the
//   point ("1234.567", "12a4.56": the digits are checked when packed).
std::optional<QString> NormalPrice(const QString& text);
// Zeros in front up to width characters; longer texts stay as they are.
QString ZeroFilled(const QString& text, int width);

// Byte 37 and byte 41 of every row.
std::uint8_t PluVatGroupByte(int vat, int group);
std::uint8_t PluFlagsByte(int blokada, int productType, int aktywnaCena);
