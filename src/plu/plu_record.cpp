#include "plu/plu_record.h"

#include <algorithm>

#include "frames/text_bytes.h"

namespace {

// Places of the data bytes within a row payload (frame byte minus 10).
constexpr int kPriceAt = 34 - kPluFirstPayloadByte;     // 3 bytes: Price or Offer
constexpr int kVatGroupAt = 37 - kPluFirstPayloadByte;  // 1 byte
constexpr int kDigitsAt = 38 - kPluFirstPayloadByte;    // 3 bytes: code half or shelf life
constexpr int kFlagsAt = 41 - kPluFirstPayloadByte;     // 1 byte

constexpr int kPriceWidth = 7;
constexpr int kPointPlace = 4;  // the 5th character
constexpr int kCodeWidth = 12;
constexpr int kShelfWidth = 6;

const QString kZeroPrice = QStringLiteral("0000.00");

PluFault Fault(PluFault::Kind kind, PluField field, int position = 0, const QString& c = {}) {
  PluFault f;
  f.kind = kind;
  f.field = field;
  f.position = position;
  f.character = c;
  return f;
}

// Packs the first 2 * count characters of digits; on a non-digit reports its place in
// the typed text: place() maps it into the normal form (the price skips its point),
// and the zeros put in front of the typed text are taken off again.
template <typename Place>
std::optional<PluFault> Pack(const QString& digits, int count, std::uint8_t* out, PluField field,
                             const QString& normal, const QString& typed, Place place) {
  const int bad = PackBcd(digits, count, out);
  if (bad < 0) return std::nullopt;
  const int at = place(bad);
  const int filled = std::max<int>(0, normal.size() - typed.size());
  // Zeros are digits, so the character is one the operator typed.
  return Fault(PluFault::Kind::NotADigit, field, at - filled, CharacterAt(normal, at));
}

// Price and Offer: digit positions 1-2, 3-4, 6-7 of the normal form.
std::optional<PluFault> PackPrice(const QString& normal, const QString& typed, std::uint8_t* out,
                                  PluField field) {
  const QString digits = normal.left(kPointPlace) + normal.mid(kPointPlace + 1, 2);
  return Pack(digits, 3, out, field, normal, typed, [](int i) { return i < kPointPlace ? i : i + 1; });
}

std::optional<PluFault> PackDigits(const QString& normal, const QString& typed, int from, std::uint8_t* out,
                                   PluField field) {
  return Pack(normal.mid(from, 6), 3, out, field, normal, typed, [from](int i) { return from + i; });
}

bool IsDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// "12,5" -> "0012.50": up to four digits, then optionally a point or a comma and up
// to two digits, at least one digit in all. Only ASCII digits count.
std::optional<QString> PriceNumber(const QString& text) {
  int i = 0;
  while (i < text.size() && IsDigit(text.at(i))) ++i;
  const QString whole = text.left(i);
  QString cents;
  if (i < text.size()) {
    if (text.at(i) != QLatin1Char('.') && text.at(i) != QLatin1Char(',')) return std::nullopt;
    cents = text.mid(i + 1);
    for (QChar c : cents)
      if (!IsDigit(c)) return std::nullopt;
  }
  if (whole.size() > kPointPlace || cents.size() > 2 || whole.size() + cents.size() == 0) return std::nullopt;
  return ZeroFilled(whole, kPointPlace) + QLatin1Char('.') + cents.leftJustified(2, QLatin1Char('0'));
}

bool InRange(int value, int count) { return value >= 0 && value < count; }

}  // namespace

std::optional<QString> NormalPrice(const QString& text) {
  if (text.isEmpty()) return kZeroPrice;
  // As the scale's rows decode and a merge compares it, a record an exchange: itself.
  if (text.size() == kPriceWidth && text.at(kPointPlace) == QLatin1Char('.')) {
    bool digits = true;
    for (qsizetype i = 0; i < text.size() && digits; ++i) digits = i == kPointPlace || IsDigit(text.at(i));
    if (digits) return text;
  }
  if (auto number = PriceNumber(text)) return number;
  const QString filled = ZeroFilled(text, kPriceWidth);
  if (filled.at(kPointPlace) == QLatin1Char('.')) return filled;
  return std::nullopt;
}

QString ZeroFilled(const QString& text, int width) {
  if (text.size() >= width) return text;
  return QString(width - text.size(), QLatin1Char('0')) + text;
}

std::uint8_t PluVatGroupByte(int vat, int group) {
  return static_cast<std::uint8_t>(64 * vat + 16 * (group / 10) + group % 10);
}

std::uint8_t PluFlagsByte(int blokada, int productType, int aktywnaCena) {
  return static_cast<std::uint8_t>(128 * blokada + 16 * productType + aktywnaCena);
}

PluRows EncodePluRows(const PluRecord& record) {
  PluRows out;
  const std::optional<QString> price = NormalPrice(record.Price);
  const std::optional<QString> offer = NormalPrice(record.Offer);
  out.Price = price.value_or(record.Price);
  out.Offer = offer.value_or(record.Offer);
  out.KodZwiazany = ZeroFilled(record.KodZwiazany, kCodeWidth);
  out.OkresTrwalosci = ZeroFilled(record.OkresTrwalosci, kShelfWidth);

  PluPacked packed;
  auto fail = [&out](PluFault f) {
    out.fault = f;
    return out;
  };

  for (int r = 0; r < kPluRows; ++r) {
    const int bad = TextToBytes(record.Text[r], kPluTextBytes, packed.text[r].data());
    if (bad >= 0) {
      PluFault f = Fault(PluFault::Kind::NoByte, PluField::Text, bad, CharacterAt(record.Text[r], bad));
      f.textRow = r;
      return fail(f);
    }
  }

  if (!price) return fail(Fault(PluFault::Kind::NotAPrice, PluField::Price));
  if (!offer) return fail(Fault(PluFault::Kind::NotAPrice, PluField::Offer));
  if (auto f = PackPrice(out.Price, record.Price, packed.price.data(), PluField::Price)) return fail(*f);
  if (auto f = PackPrice(out.Offer, record.Offer, packed.offer.data(), PluField::Offer)) return fail(*f);
  const QString& code = record.KodZwiazany;
  if (auto f = PackDigits(out.KodZwiazany, code, 0, packed.codeHigh.data(), PluField::KodZwiazany)) return fail(*f);
  if (auto f = PackDigits(out.KodZwiazany, code, 6, packed.codeLow.data(), PluField::KodZwiazany)) return fail(*f);
  if (auto f = PackDigits(out.OkresTrwalosci, record.OkresTrwalosci, 0, packed.shelf.data(), PluField::OkresTrwalosci))
    return fail(*f);

  if (!InRange(record.VAT, kPluVatCount)) return fail(Fault(PluFault::Kind::NoChoice, PluField::VAT));
  if (!InRange(record.NrGrupyTowarowej, kPluGroupCount))
    return fail(Fault(PluFault::Kind::NoChoice, PluField::NrGrupyTowarowej));
  if (!InRange(record.ProductType, kPluTypeCount))
    return fail(Fault(PluFault::Kind::NoChoice, PluField::ProductType));
  if (!InRange(record.Blokada, 2)) return fail(Fault(PluFault::Kind::NoChoice, PluField::Blokada));
  if (!InRange(record.AktywnaCena, 2)) return fail(Fault(PluFault::Kind::NoChoice, PluField::AktywnaCena));

  packed.vatGroup = PluVatGroupByte(record.VAT, record.NrGrupyTowarowej);
  packed.flags = PluFlagsByte(record.Blokada, record.ProductType, record.AktywnaCena);
  out.rows = LayPluRows(packed);
  return out;
}

std::array<PluRowPayload, kPluRows> LayPluRows(const PluPacked& packed) {
  std::array<PluRowPayload, kPluRows> rows{};
  for (int r = 0; r < kPluRows; ++r) {
    PluRowPayload& p = rows[r];
    std::copy(packed.text[r].begin(), packed.text[r].end(), p.begin());
    std::copy_n((r == 0 ? packed.price : packed.offer).begin(), 3, p.begin() + kPriceAt);
    p[kVatGroupAt] = packed.vatGroup;
    const auto& digits = r == 0 ? packed.codeLow : (r <= 2 ? packed.shelf : packed.codeHigh);
    std::copy_n(digits.begin(), 3, p.begin() + kDigitsAt);
    p[kFlagsAt] = packed.flags;
  }
  return rows;
}

bool DecodePluRow(PluRecord& record, int row, const FrameBuffer& reply) {
  if (row < 0 || row >= kPluRows) return false;
  const std::uint8_t* p = reply.data() + kPluFirstPayloadByte;
  static_assert(kPluFirstPayloadByte + kPluRowBytes <= kFrameBufferSize);

  record.Text[row] = BytesToText(p, kPluTextBytes);
  auto price = [p] {
    return BcdText(p + kPriceAt, 2) + QLatin1Char('.') + BcdText(p + kPriceAt + 2, 1);
  };
  const QString digits = BcdText(p + kDigitsAt, 3);

  switch (row) {
    case 0: {
      record.Price = price();
      const std::uint8_t vg = p[kVatGroupAt];
      record.VAT = vg >> 6;
      const int tens = (vg >> 4) & 0x03;
      const int units = vg & 0x0F;
      // Units above 9 name no group; the list then shows no choice until one is made.
      record.NrGrupyTowarowej = units <= 9 ? 10 * tens + units : kNoChoice;
      record.KodZwiazany = digits;
      const std::uint8_t flags = p[kFlagsAt];
      record.Blokada = flags >> 7;
      record.ProductType = (flags >> 4) & 0x03;
      record.AktywnaCena = flags & 0x01;
      break;
    }
    case 1:
      record.Offer = price();
      record.OkresTrwalosci = digits;
      break;
    case 3:
      // The first six digits go in front of the six that row 0 left. Only the last six
      // are kept, so a read nested into another one between its rows 0 and 3 cannot
      // leave the code with its first half twice.
      record.KodZwiazany = digits + record.KodZwiazany.right(6);
      break;
    default:
      break;
  }
  return true;
}
