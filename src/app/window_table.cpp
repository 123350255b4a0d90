#include "app/window_table.h"

#include "backup/scale_copy_window.h"
#include "jobs_ui/price_list_window.h"
#include "logo/logo_window.h"
#include "plu/plr_plw_window.h"
#include "receipts/clrvnx_window.h"
#include "receipts/opvnxr_window.h"
#include "receipts/totvnxr_window.h"
#include "tables/pldr_pldw_window.h"
#include "tables/text_table_window.h"
#include "test/test_window.h"

namespace {
template <typename W>
WindowFactory Make() {
  return [](QWidget* parent) -> CommandWindow* { return new W(parent); };
}
}  // namespace

WindowFactories MakeWindowFactories() {
  WindowFactories f{};
  // Rows in menu order: plr plw, car caw, cbr cbw, famr famw, pldr pldw, logor logow,
  // fomr fomw, test konfiguracji, totvnxr, opvnxr, clrvnx.
  f[0] = Make<PlrPlwWindow>();
  f[1] = Make<CarCawWindow>();
  f[2] = Make<CbrCbwWindow>();
  f[3] = Make<FamrFamwWindow>();
  f[4] = Make<PldrPldwWindow>();
  f[5] = Make<LogorLogowWindow>();
  f[6] = Make<FomrFomwWindow>();
  f[7] = Make<TestWindow>();
  f[8] = Make<TotvnxrWindow>();
  f[9] = Make<OpvnxrWindow>();
  f[10] = Make<ClrvnxWindow>();
  // Work on whole scales, beside the labels: "cennik PLU" and "kopia wagi".
  f[11] = Make<PriceListWindow>();
  f[12] = Make<ScaleCopyWindow>();
  return f;
}
