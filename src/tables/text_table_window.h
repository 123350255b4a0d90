#pragma once
#include <QList>

#include "tables/table_codec.h"
#include "tables/table_window.h"

class QLabel;
class QLineEdit;

// One member of the text-line table family. Lengths and the record type come
// from the catalogue entries of its two requests.
struct TextTableMember {
  const char* windowName;  // object name of the window
  const char* caption;
  Request read;
  Request write;
  int entries;
  int firstLabel;       // number beside entry 0: "1." or "0."
  const char* boxName;  // object names boxName_0, boxName_1, ...
  int typingLimit;
  int written;  // characters sent per entry (W)
  int columns;  // the entries fill this many columns, top to bottom
  const char* record;  // what a message calls the whole table
  const char* units;   // and its entries
};

inline constexpr TextTableMember kHeaderLines{
    "CarCawWindow", "Car Caw", Request::HeaderRead, Request::HeaderWrite, 6, 1, "HeaderName", 24, 24, 1,
    "Nagłówek rachunku", "wiersze"};
inline constexpr TextTableMember kBarcodeSettings{
    "CbrCbwWindow", "Cbr Cbw", Request::BarcodeRead, Request::BarcodeWrite, 4, 0, "CodeName", 12, 12, 1,
    "Ustawienia kodu kreskowego", "ustawienia"};
inline constexpr TextTableMember kGroupNames{
    "FamrFamwWindow", "Famr Famw", Request::GroupRead, Request::GroupWrite, 40, 1, "GroupName", 24, 24, 2,
    "Nazwy grup towarowych", "nazwy"};

// A text-line table: one box per entry; "Odbierz" reads every entry, "Nadaj"
// writes every entry, one frame each in ascending order. A read shows nothing
// unless the scale answered every entry; a write stops at the first unanswered one.
class TextTableWindow : public TableWindow {
  Q_OBJECT
 public:
  const TextTableMember& Member() const { return member_; }
  // Text box k is entry k; Label1 k stands on its left.
  QLineEdit* Box(int entry) const { return boxes_.at(entry); }
  QLabel* Label1(int entry) const { return labels_.at(entry); }
  QString LabelText(int entry) const;

  // Width of a text box in twips: 24 characters show in it.
  static constexpr int kBoxWidthTw = 3450;

 protected:
  TextTableWindow(const TextTableMember& member, QWidget* parent);
  // Shared body of InitCarCaw, InitCbrCbw and InitFamrFamw.
  void InitTextTable();

 private:
  void Receive();
  void Send();
  QStringList Texts() const;
  bool Sendable();
  void RefuseText(int entry, const TextFault& fault, bool nothingSent);

  const TextTableMember& member_;
  QList<QLineEdit*> boxes_;
  QList<QLabel*> labels_;
};

// "Car Caw": the six receipt header lines.
class CarCawWindow : public TextTableWindow {
  Q_OBJECT
 public:
  explicit CarCawWindow(QWidget* parent = nullptr);

 private:
  void InitCarCaw();
};

// "Cbr Cbw": the four barcode settings, written with 12 characters, read with 24.
class CbrCbwWindow : public TextTableWindow {
  Q_OBJECT
 public:
  explicit CbrCbwWindow(QWidget* parent = nullptr);

 private:
  void InitCbrCbw();
};

// "Famr Famw": the forty product group names in two columns of twenty.
class FamrFamwWindow : public TextTableWindow {
  Q_OBJECT
 public:
  explicit FamrFamwWindow(QWidget* parent = nullptr);

 private:
  void InitFamrFamw();
};
