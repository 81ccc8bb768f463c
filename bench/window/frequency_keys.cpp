// What typing into the frequency dialog costs the window's thread, through
// the user's path: keys go into the real dialog (QTest::keyClick), its port a
// pseudo-terminal that the port layer looks up as it would a device. For
// each text: how long each key's handler held the thread, the longest any
// event held it until the list showed the text's rows, and how long the
// list took to get there; last, how long the dialog takes to close while
// a search runs.
//
//   QT_QPA_PLATFORM=offscreen talmir_bench_frequency_keys [text ...]
//   (default: 1k 38k 1M 100M)

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Main/frequency_dialog.h"
#include "solver/frequency_search.h"
#include "solver/line_rates.h"
#include "tests/support/ports_env.h"
#include "tests/support/pty_pair.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// What the list's first row says of the best setting for `text`: its rate
// column names the divisor or the rate, its pattern column the pattern.
struct FirstRow {
  QString number;
  QString pattern;

  bool shownIn(const QTreeWidget& rows) const {
    const QTreeWidgetItem* item = rows.topLevelItem(0);
    return item != nullptr && item->text(1) == pattern && item->text(0).contains(number);
  }
};

FirstRow Expected(const talmir::solver::LineRates& line, const std::string& text) {
  talmir::solver::FrequencySearch search(line);
  search.Search(text, "");
  const talmir::solver::Setting s = search.rows().at(0).setting;
  return {QString::number(s.needsOwnRate() ? s.ownRate : s.divisor),
          QStringLiteral("0x") + QString::number(s.pattern, 16).toUpper().rightJustified(2, u'0')};
}

// The application, timing each event it delivers from its loop: how long
// the window's thread was held by it.
class TimedApplication final : public QApplication {
 public:
  using QApplication::QApplication;

  bool notify(QObject* receiver, QEvent* event) override {
    if (depth_++ > 0) {
      const bool done = QApplication::notify(receiver, event);
      --depth_;
      return done;
    }
    const Clock::time_point before = Clock::now();
    const bool done = QApplication::notify(receiver, event);
    longest_ = std::max(longest_, Ms(Clock::now() - before));
    --depth_;
    return done;
  }

  // The longest since the last call.
  double TakeLongest() { return std::exchange(longest_, 0.0); }

 private:
  int depth_ = 0;
  double longest_ = 0;
};

// Runs the loop until `done` holds or `limit` passes.
template <typename Done>
bool Await(Done done, std::chrono::seconds limit) {
  const Clock::time_point deadline = Clock::now() + limit;
  QTimer tick;
  tick.start(50);
  while (!done() && Clock::now() < deadline) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  return done();
}

}  // namespace

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  TimedApplication app(argc, argv);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::vector<std::string> texts;
  for (int i = 1; i < argc; ++i) texts.emplace_back(argv[i]);
  if (texts.empty()) texts = {"1k", "38k", "1M", "100M"};

  talmir::testsupport::PtyPair pty;
  talmir::testsupport::PortsEnv env(talmir::testsupport::mapItem("COM3", pty.slavePath()));
  const talmir::solver::PortRates line("COM3");
  auto dialog = std::make_unique<FrequencyDialog>(line, nullptr);
  dialog->show();
  if (!QTest::qWaitForWindowExposed(dialog.get())) return 1;
  auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("FrequencyEdit"));
  auto* rows = dialog->findChild<QTreeWidget*>(QStringLiteral("CandidateList"));

  std::printf("port=COM3 on %s (the system's port layer)\n", pty.slavePath().c_str());
  std::printf("%-6s %6s %14s %11s %16s %13s\n", "text", "keys", "key_median_ms", "key_max_ms", "longest_event_ms",
              "list_after_ms");
  std::vector<double> allKeys;
  double longestOverall = 0;
  for (const std::string& text : texts) {
    const FirstRow expected = Expected(line, text);
    field->clear();
    Await([&] { return rows->topLevelItemCount() == 0; }, std::chrono::seconds(600));
    app.TakeLongest();
    std::vector<double> keys;
    const Clock::time_point start = Clock::now();
    for (const char c : text) {
      const Clock::time_point before = Clock::now();
      QTest::keyClick(field, c);
      keys.push_back(Ms(Clock::now() - before));
    }
    const bool shown = Await([&] { return expected.shownIn(*rows); }, std::chrono::seconds(600));
    const double after = Ms(Clock::now() - start);
    // A key's handler runs inside keyClick, not from the loop.
    const double longest = std::max(app.TakeLongest(), *std::max_element(keys.begin(), keys.end()));
    if (!shown) {
      std::printf("%-6s the list never showed the text's rows\n", text.c_str());
      return 1;
    }
    std::printf("%-6s %6zu %14.3f %11.3f %16.3f %13.1f\n", text.c_str(), keys.size(), Median(keys),
                *std::max_element(keys.begin(), keys.end()), longest, after);
    allKeys.insert(allKeys.end(), keys.begin(), keys.end());
    longestOverall = std::max(longestOverall, longest);
  }
  std::printf("all    %6zu %14.3f %11.3f %16.3f\n", allKeys.size(), Median(allKeys),
              *std::max_element(allKeys.begin(), allKeys.end()), longestOverall);
  // The dialog closed while the search for the last text has just begun.
  field->clear();
  QTest::keyClicks(field, QString::fromStdString(texts.back()));
  const Clock::time_point closing = Clock::now();
  dialog.reset();
  std::printf("closed while searching for %s: %.3f ms\n", texts.back().c_str(), Ms(Clock::now() - closing));
  return 0;
}
