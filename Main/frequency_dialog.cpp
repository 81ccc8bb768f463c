#include "Main/frequency_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <utility>

#include "serial/refused_rates.h"
#include "solver/readout_frequency.h"
#include "solver/setting_rate.h"
#include "solver/target_text.h"

namespace {

using talmir::solver::Candidate;
using talmir::solver::FrequencySearch;

QString Utf8(const std::string& text) { return QString::fromStdString(text); }

QString RateText(const Candidate& c) {
  if (c.setting.needsOwnRate()) return FrequencyDialog::tr("%1 бод (своя)").arg(c.setting.ownRate);
  return FrequencyDialog::tr("делитель %1").arg(c.setting.divisor);
}

QString WaveText(const Candidate& c) {
  if (c.shape.clean()) return FrequencyDialog::tr("ровная, %1 бит").arg(c.shape.periodBitTimes());
  return FrequencyDialog::tr("неровная");
}

}  // namespace

FrequencyDialog::FrequencyDialog(const talmir::solver::LineRates& line, QWidget* parent, std::string port)
    : QDialog(parent),
      port_(std::move(port)),
      search_(line, [this](const BackgroundSearch::Rows& found) { ShowRows(found); }) {
  setWindowTitle(tr("Частота"));
  frequency_ = new QLineEdit(this);
  frequency_->setObjectName(QStringLiteral("FrequencyEdit"));
  frequency_->setPlaceholderText(tr("50; 38k; 38,5k; 1,5M"));
  duty_ = new QLineEdit(this);
  duty_->setObjectName(QStringLiteral("DutyEdit"));
  duty_->setPlaceholderText(tr("50"));
  auto* fields = new QFormLayout;
  fields->addRow(tr("&Частота, Гц:"), frequency_);
  fields->addRow(tr("&Заполнение, %:"), duty_);

  rows_ = new QTreeWidget(this);
  rows_->setObjectName(QStringLiteral("CandidateList"));
  rows_->setRootIsDecorated(false);
  rows_->setAllColumnsShowFocus(true);
  rows_->setHeaderLabels({tr("Скорость"), tr("Шаблон"), tr("Частота, Гц"), tr("Ошибка, ppm"),
                          tr("Заполнение, %"), tr("Форма")});
  rows_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  state_ = new QLabel(this);
  state_->setObjectName(QStringLiteral("StateLabel"));
  state_->setWordWrap(true);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  // A standard button's text is Qt's own translation, which the program
  // does not carry: "Cancel" would stay English in the Russian window.
  buttons->button(QDialogButtonBox::Cancel)->setText(tr("Отмена"));
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(fields);
  layout->addWidget(rows_);
  layout->addWidget(state_);
  layout->addWidget(buttons);

  connect(frequency_, &QLineEdit::textChanged, this, &FrequencyDialog::Search);
  connect(duty_, &QLineEdit::textChanged, this, &FrequencyDialog::Search);
  connect(rows_, &QTreeWidget::itemActivated, this, &FrequencyDialog::accept);
  connect(buttons, &QDialogButtonBox::accepted, this, &FrequencyDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &FrequencyDialog::reject);
  // Empty fields: the hint, before any search.
  ShowRows({});
  resize(560, 320);
}

void FrequencyDialog::Search() { search_.Search(frequency_->text().toStdString(), duty_->text().toStdString()); }

void FrequencyDialog::ShowRows(const BackgroundSearch::Rows& found) {
  const std::string separator = QString(QLocale().decimalPoint()).toStdString();
  rows_->clear();
  shown_ = found.rows;
  bool ownRates = false;
  for (const Candidate& c : shown_) {
    auto* item = new QTreeWidgetItem(rows_);
    item->setText(0, talmir::serial::RateRefused(port_, talmir::solver::RateOf(c.setting))
                         ? tr("%1 (порт отказал)").arg(RateText(c))
                         : RateText(c));
    item->setText(1, QStringLiteral("0x") + QString::number(c.setting.pattern, 16).toUpper().rightJustified(2, u'0'));
    item->setText(2, Utf8(talmir::solver::LineFrequencyText(c, separator)));
    item->setText(3, Utf8(talmir::solver::PpmText(c.errorPpm, separator)));
    item->setText(4, QString::number(c.shape.duty() * 100, 'g', 3));
    item->setText(5, WaveText(c));
    for (int column : {2, 3, 4}) item->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
    ownRates = ownRates || c.setting.needsOwnRate();
  }
  if (rows_->topLevelItemCount() > 0) rows_->setCurrentItem(rows_->topLevelItem(0));

  QString state;
  switch (found.state) {
    case FrequencySearch::State::NoFrequency: state = tr("Введите частоту в герцах; k — тысячи, M — миллионы."); break;
    case FrequencySearch::State::NoDuty: state = tr("Заполнение — доля периода в процентах, больше 0 и меньше 100."); break;
    case FrequencySearch::State::OutOfReach: state = tr("Точнее 1 % эту частоту не дать; ближайшая настройка:"); break;
    case FrequencySearch::State::Found: state = tr("Enter или двойной щелчок задают скорость и шаблон строки."); break;
  }
  if (ownRates) state += QLatin1Char('\n') + tr("Своя скорость микросхемы заменяет делитель, пока его не изменят.");
  state_->setText(state);
}

void FrequencyDialog::accept() {
  const QModelIndex current = rows_->currentIndex();
  if (!current.isValid()) return;
  const auto row = static_cast<std::size_t>(current.row());
  if (row >= shown_.size()) return;
  choice_ = shown_[row].setting;
  QDialog::accept();
}
