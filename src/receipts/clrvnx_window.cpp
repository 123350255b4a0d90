/*
 * A window with one button that sends a clear-receipts request to the chosen scale and reports
 * when the scale does not answer.
 */
#include "receipts/clrvnx_window.h"

#include <QPushButton>

ClrvnxWindow::ClrvnxWindow(QWidget* parent)
    : CommandWindow(QStringLiteral("kasowanie zapamiętanych rachunków"), 3735, 3255, parent) {
  setObjectName(QStringLiteral("ClrvnxWindow"));
  InitClrvnx();
  SndRecord = MakeButton("SndRecord", QStringLiteral("Kasuj"), 120, 1560);
  TheEnd = MakeCloseButton(120, 2400);
  connect(SndRecord, &QPushButton::clicked, this, &ClrvnxWindow::Clear);
}

void ClrvnxWindow::InitClrvnx() { MakeSelector(ScaleSelector::Arrangement::Row, 120, 240); }

void ClrvnxWindow::Clear() {
  Transfer transfer(this, SndRecord);
  Yield();
  const RequestInfo& info = Info(Request::ClearReceipts);
  // Zeros the request up to info.lastIndex inclusive, so no byte left from an earlier exchange
  // goes out; the header is then written over it.
  std::fill(request_.begin(), request_.begin() + info.lastIndex + 1, std::uint8_t{0});
  FillRequestHeader(request_, Request::ClearReceipts, Target(), 0);
  if (!Exchange(Request::ClearReceipts, request_, reply_))
    ReportNoAnswer(Target(), QStringLiteral("rachunki nie zostały skasowane."));
}
