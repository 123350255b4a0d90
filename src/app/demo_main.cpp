/*
 * Starts the full program against a simulated shop: the shop file comes from --demo-state, then
 * TARVIX_DEMO_STATE, then the shared default, "none" meaning memory only.
 */
#include <QApplication>
#include <QCommandLineParser>

#include "app/app_setup.h"
#include "app/demo_setup.h"
#include "app/window_table.h"
#include "jobs/whole_file.h"
#include "shell/startup_window.h"
#include "sim/demo_state.h"
#include "sim/sim_bus.h"

int main(int argc, char** argv) {
  IgnoreFileSizeSignal();
  QApplication app(argc, argv);
  SetUpApplication(app, "tarvix-demo");
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("TARVIX on a simulated shop, kept from one run to the next."));
  parser.addHelpOption();
  parser.addOption({QStringLiteral("demo-state"),
                    QStringLiteral("The file the demo shop is kept in (default: the one tarvix-cli --demo shares), "
                                   "or \"none\" for a shop of this run only."),
                    QStringLiteral("path|none")});
  parser.addOption({QStringLiteral("demo-reset"), QStringLiteral("Start the demo shop afresh.")});
  parser.process(app);
  // The command line wins over the environment; an empty result from both falls back to
  // sim::DemoShopPath.
  QString state = parser.isSet(QStringLiteral("demo-state")) ? parser.value(QStringLiteral("demo-state"))
                                                             : qEnvironmentVariable("TARVIX_DEMO_STATE");
  if (state.isEmpty()) state = sim::DemoShopPath();
  if (state == QLatin1String("none")) state.clear();
  // The returned bus is the HID bus the link uses, so it is held here until RunTarvix returns.
  const auto bus = SetUpDemo(state, parser.isSet(QStringLiteral("demo-reset")));
  return RunTarvix(MakeWindowFactories());
}
