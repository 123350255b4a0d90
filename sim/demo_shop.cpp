/*
 * Fills every scale of a ScaleNetwork with the demo shop's entries, byte for byte, through
 * Scale::Write, so that reads from the simulated controller return them. Text and Bcd turn strings
 * into fixed-width fields, Append joins them, and AddProduct, AddTables and AddReceipts each lay
 * out one kind of entry to the size RecordSize gives its type. LoadDemoShop gives each scale of
 * DemoShopScales the same products and receipts, with tables that differ only by seed.
 */
#include "sim/demo_shop.h"

#include <QString>
#include <cstring>

#include "frames/text_bytes.h"

namespace sim {
namespace {

std::vector<std::uint8_t> Text(const char* utf8, int width) {
  std::vector<std::uint8_t> bytes(width, ' ');
  TextToBytes(QString::fromUtf8(utf8), width, bytes.data());
  return bytes;
}

// Packs a string of decimal digits, two to a byte.
std::vector<std::uint8_t> Bcd(const char* digits) {
  // Half the digit count, rounded down: "002499" gives three bytes, so every field here is given
  // an even number of digits.
  std::vector<std::uint8_t> bytes(std::strlen(digits) / 2);
  PackBcd(QString::fromLatin1(digits), static_cast<int>(bytes.size()), bytes.data());
  return bytes;
}

void Append(std::vector<std::uint8_t>& to, const std::vector<std::uint8_t>& more) {
  to.insert(to.end(), more.begin(), more.end());
}

struct Product {
  int number;
  const char* name;
  const char* price;   // six digits, no point
  const char* offer;
  int vat, group, type;
  bool locked, activePrice;
  const char* code;   // twelve digits
  const char* shelf;  // six digits
  const char* lines[8];
};

// Writes rows 0 to 8 of product p.number as 32-byte type-1 entries: 24 text bytes, 3 price bytes,
// the VAT and group byte, 3 digit bytes and the flags. Row 0 has the name, the price and the last
// six barcode digits; rows 1 and 2 a text line, the offer and the shelf; rows 3 to 8 a line, the
// offer and the first six barcode digits.
void AddProduct(Scale& s, const Product& p) {
  // VAT goes in the top two bits and the group as two decimal digits below: vat 2, group 1 gives
  // 128 + 0 + 1 = 129; vat 3, group 39 gives 192 + 48 + 9 = 249. A group of 40 or more would spill
  // into the VAT bits.
  const std::uint8_t vatGroup = static_cast<std::uint8_t>(64 * p.vat + 16 * (p.group / 10) + p.group % 10);
  // Product 1 gives 0 + 16 + 1 = 17; product 6, locked with type 3, gives 128 + 48 + 0 = 176.
  const std::uint8_t flags = static_cast<std::uint8_t>(128 * p.locked + 16 * p.type + p.activePrice);
  const std::string code = p.code;
  for (int row = 0; row < 9; ++row) {
    std::vector<std::uint8_t> payload = Text(row == 0 ? p.name : p.lines[row - 1], 24);
    Append(payload, Bcd(row == 0 ? p.price : p.offer));
    payload.push_back(vatGroup);
    if (row == 0)
      Append(payload, Bcd(code.substr(6).c_str()));
    else if (row <= 2)
      Append(payload, Bcd(p.shelf));
    else
      Append(payload, Bcd(code.substr(0, 6).c_str()));
    payload.push_back(flags);
    s.Write(1, p.number, row, payload);
  }
}

const Product kProducts[] = {
    {1, "Schab wieprzowy", "002499", "002199", 2, 1, 1, false, true, "590123400017", "000005",
     {"mięso wieprzowe", "przechowywać w 0–4 °C", "", "", "", "", "", ""}},
    {2, "Kiełbasa śląska", "001890", "001690", 2, 1, 1, false, false, "590123400024", "000014",
     {"wędliny", "", "", "", "", "", "", ""}},
    {3, "Ser żółty gouda", "002950", "002750", 1, 2, 1, false, true, "590123400031", "000030",
     {"nabiał", "zawiera mleko", "", "", "", "", "", ""}},
    {4, "Jabłka Ligol", "000499", "000399", 1, 5, 1, false, false, "000000000000", "000021",
     {"owoce krajowe", "", "", "", "", "", "", ""}},
    {5, "Chleb żytni 500 g", "000650", "000650", 1, 7, 2, false, false, "590123400055", "000003",
     {"pieczywo", "", "", "", "", "", "", ""}},
    {6, "Torba reklamówka", "000050", "000050", 3, 39, 3, true, false, "000000000000", "000000",
     {"opakowania", "", "", "", "", "", "", ""}},
};

const char* kHeaderLines[6] = {"Sklep „Pod Wagą”", "ul. Główna 12", "00-950 Łódź",
                               "NIP 123-456-78-90", "Dziękujemy za zakupy!", "Zapraszamy ponownie"};
const char* kBarcodes[4] = {"20PPPPPWWWWW", "21PPPPPCCCCC", "2800000NNNNN", "29PPPPPPPPPP"};
const char* kGroups[] = {"Różne", "Mięso", "Nabiał", "Wędliny", "Ryby", "Owoce", "Warzywa",
                         "Pieczywo", "Słodycze", "Napoje", "Przyprawy", "Mrożonki"};

void AddTables(Scale& s, int seed) {
  for (int i = 0; i < 6; ++i) {
    std::vector<std::uint8_t> line = Text(kHeaderLines[i], 24);
    line.resize(32, 0);
    s.Write(0, i, 0, line);
  }
  for (int i = 0; i < 4; ++i) s.Write(28, i, 0, Text(kBarcodes[i], 24));
  for (int g = 0; g < 40; ++g) {
    const QString name = g < 12 ? QString::fromUtf8(kGroups[g]) : QStringLiteral("grupa %1").arg(g + 1);
    std::vector<std::uint8_t> bytes(32, 0);
    TextToBytes(name, 24, bytes.data());
    s.Write(2, g, 0, bytes);
  }
  for (int k = 0; k < 64; ++k) {
    // With seed 2, key 6 holds 100 + 6 + 2 = 108, packed from "0108" into the two bytes of a
    // type-4 entry; keys 12 to 63 hold 0.
    const int value = k < 6 ? k + 1 : (k < 12 ? 100 + k + seed : 0);
    const QString digits = QStringLiteral("%1").arg(value, 4, 10, QLatin1Char('0'));
    std::vector<std::uint8_t> bytes(2);
    PackBcd(digits, 2, bytes.data());
    s.Write(4, k, 0, bytes);
  }
}

struct Receipt {
  const char* plus;       // 8 digits
  const char* minus;      // 8 digits
  const char* seller;     // 2
  const char* plu;        // 4
  const char* operations; // 4
  const char* packages;   // 4
  const char* number;     // 6
  const char* mass;       // 8
  const char* monthDay;   // 4
  const char* hourMinute; // 4
  const char* nextOp;     // 4
  const char* customer;   // 6
};

// Lays out 37 bytes, the size of a type-30 entry: 4 + 4 + 1 + 2 + 2 + 2 + 2 + 3 + 4 + 2 + 2 + 2 +
// 2 + 3 + 2, the zero pairs included.
void AddReceipt(Scale& s, int index, const Receipt& r) {
  std::vector<std::uint8_t> p;
  Append(p, Bcd(r.plus));
  Append(p, Bcd(r.minus));
  Append(p, Bcd(r.seller));
  Append(p, {0, 0});
  Append(p, Bcd(r.plu));
  Append(p, Bcd(r.operations));
  Append(p, Bcd(r.packages));
  Append(p, Bcd(r.number));
  Append(p, Bcd(r.mass));
  Append(p, {0, 0});
  Append(p, Bcd(r.monthDay));
  Append(p, Bcd(r.hourMinute));
  Append(p, Bcd(r.nextOp));
  Append(p, Bcd(r.customer));
  Append(p, {0, 0});
  s.Write(30, index, 0, p);
}

// Lays out 16 bytes, the size of a type-31 entry: the type byte and a zero, three bytes each for
// quantity, price and amount, two for the PLU and three zeros.
void AddOperation(Scale& s, int index, std::uint8_t typeByte, const char* quantity, const char* price,
                  const char* amount, const char* plu) {
  std::vector<std::uint8_t> p{typeByte, 0};
  Append(p, Bcd(quantity));
  Append(p, Bcd(price));
  Append(p, Bcd(amount));
  Append(p, Bcd(plu));
  Append(p, {0, 0, 0});
  s.Write(31, index, 0, p);
}

void AddReceipts(Scale& s) {
  AddReceipt(s, 0, {"00004737", "00000000", "01", "0003", "0003", "0001", "000124", "00001250",
                    "1212", "0915", "0003", "000000"});
  AddReceipt(s, 1, {"00002199", "00000050", "02", "0001", "0002", "0000", "000125", "00000880",
                    "1212", "1142", "0005", "004711"});
  AddReceipt(s, 2, {"00001299", "00000000", "01", "0005", "0001", "0002", "000126", "00000000",
                    "1213", "0807", "0006", "000000"});
  AddOperation(s, 0, 0x00, "001250", "002499", "003124", "0001");
  AddOperation(s, 1, 0x02, "000002", "000650", "001300", "0005");
  AddOperation(s, 2, 0x00, "000250", "000499", "000125", "0004");
  AddOperation(s, 3, 0x82, "000250", "000499", "000125", "0004");
  AddOperation(s, 4, 0x03, "000001", "000050", "000050", "0006");
  AddOperation(s, 5, 0x04, "000003", "000650", "001950", "0005");
}

}  // namespace

std::vector<std::pair<std::uint8_t, std::uint8_t>> DemoShopScales() {
  return {{0, 1}, {0, 2}, {0, 5}, {1, 1}, {1, 131}, {2, 7}, {2, 12}, {3, 1}, {3, 2}, {3, 129}};
}

void LoadDemoShop(ScaleNetwork& network) {
  int seed = 0;
  // seed runs 0 to 9 in the order DemoShopScales lists the scales.
  for (auto [channel, address] : DemoShopScales()) {
    Scale& s = network.Add(channel, address);
    for (const Product& p : kProducts) AddProduct(s, p);
    AddTables(s, seed++);
    AddReceipts(s);
  }
}

}  // namespace sim
