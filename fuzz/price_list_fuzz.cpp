// Any bytes as a price-list file: the check never crashes, every error has a place in
// the file and a message that prints, the caps hold, and a file that passes is written
// out and read back with the same products.
#include <QByteArray>

#include "jobs/price_list.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const PriceList list = ParsePriceList(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
  for (const PriceListError& e : list.errors) {
    if (e.line < 0 || e.column < 0 || e.reason.isEmpty() || e.reasonPl.isEmpty()) __builtin_trap();
    // Messages print: no raw control character from a cell reaches them.
    for (QChar c : e.reason + e.columnName)
      if (c.unicode() < 0x20 || c.unicode() == 0x7F) __builtin_trap();
  }
  const auto kept = static_cast<std::size_t>(kMaxKeptPriceListErrors);
  if (list.errors.size() > kept || (list.moreErrors > 0 && list.errors.size() < kept) ||
      list.lines.size() > static_cast<std::size_t>(kMaxPriceLines))
    __builtin_trap();
  if (!list.Ok()) return 0;
  std::vector<PluRecord> records;
  for (const PriceRow& row : list.rows) records.push_back(ReplacedRecord(row));
  const PriceList back = ParsePriceList(WritePriceList(records));
  if (!back.Ok() || back.rows.size() != records.size()) __builtin_trap();
  for (std::size_t i = 0; i < records.size(); ++i)
    if (!DifferingFields(records[i], ReplacedRecord(back.rows[i])).isEmpty()) __builtin_trap();
  return 0;
}
