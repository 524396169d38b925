/*
 * Presents the trace's frame ring as a table and wraps it in a tab with pause, clear and save.
 * Live, the model addresses rows by sequence number: shownFirst_ is the sequence of row 0 and
 * shownCount_ the number of rows. Refresh compares that range with the ring's current one, from
 * FramesRecorded minus the ring size up to FramesRecorded. From the difference it emits removals,
 * a change to the last row and insertions. Paused, the model serves a copied snapshot and ignores
 * the trace. CLineMonitor drives Refresh, keeps the view at the bottom while the user is there and
 * saves text through the same Row accessor.
 */
#include "ui/line_monitor.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

#include "protocol/text_format.h"
#include "trace/trace_text.h"
#include "ui/text_file.h"
#include "ui/trace_colours.h"

namespace quillon {

namespace {

// The order matches the Column enum, since headerData indexes this array by section.
constexpr const char* kColumnTitles[] = {"Time (s)", "Sent",  "Not sent",
                                         "Echo",     "Reply", "Message"};
constexpr const char* kPauseText = "&Pause";
constexpr const char* kClearText = "C&lear";
constexpr const char* kSaveText = "Save &Text...";
constexpr SaveChoice kSaveChoice{"Save the Line Monitor", "quillon-line.txt",
                                 "Text files (*.txt);;All files (*)"};
// QString::arg fills in %1 with the row count in UpdateCount.
constexpr const char* kFramesCount = "Frames: %1";
constexpr const char* kPausedCount = "Frames: %1 (paused)";
constexpr const char* kLegend =
    "Not sent: composed but not written, because the line had failed.   \\-: a byte that "
    "did not come in time.   \\xHH: a byte that is not printable.";
constexpr int kTimeWidth = 80;
constexpr int kBytesWidth = 90;
constexpr int kReplyWidth = 280;

QString Utf8(const char* utf8) {
  return QString::fromUtf8(utf8);
}

// A default record with static storage lets Row return a reference even for a row that has gone.
const FrameRecord& NoFrame() {
  static const FrameRecord none;
  return none;
}

}  // namespace

LineMonitorModel::LineMonitorModel(const MotionTrace& trace, QObject* parent)
    : QAbstractTableModel(parent),
      trace_(trace),
      bytesFont_(QFontDatabase::systemFont(QFontDatabase::FixedFont)) {
  // The model starts with every frame the ring holds: with 1000 recorded and 200 kept, shownFirst_
  // is 800 and shownCount_ is 200.
  shownFirst_ = trace_.FramesRecorded() - trace_.Frames().size();
  shownCount_ = trace_.Frames().size();
  shownRevision_ = trace_.FrameRevision();
}

int LineMonitorModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) {
    return 0;
  }
  return static_cast<int>(paused_ ? snapshot_.size() : shownCount_);
}

int LineMonitorModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumns;
}

// Live, a row the trace has let go since the last refresh reads as empty until the
// refresh removes it.
const FrameRecord& LineMonitorModel::Row(int row) const {
  if (paused_) {
    return snapshot_[static_cast<std::size_t>(row)];
  }
  const Ring<FrameRecord>& frames = trace_.Frames();
  const std::uint64_t first = trace_.FramesRecorded() - frames.size();
  const std::uint64_t sequence = shownFirst_ + static_cast<std::uint64_t>(row);
  // With shownFirst_ 800, row 5 is sequence 805; if the ring now starts at 810, 805 < 810 and the
  // row reads as empty. The first test comes before the unsigned subtraction, so the subtraction
  // cannot wrap.
  if (sequence < first || sequence - first >= frames.size()) {
    return NoFrame();
  }
  return frames[static_cast<std::size_t>(sequence - first)];
}

QVariant LineMonitorModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) {
    return {};
  }
  const FrameRecord& f = Row(index.row());
  const int column = index.column();
  if (role == Qt::DisplayRole) {
    switch (column) {
      case kTime:
        return QString::fromStdString(FormatFixed(f.time, 0, 3));
      case kSent:
        return QString::fromStdString(f.sent);
      case kHeld:
        return QString::fromStdString(f.held);
      case kEcho:
        return QString::fromStdString(f.echo);
      case kReply:
        return QString::fromStdString(f.reply);
      case kMessages:
        return QString::fromStdString(MessagesText(f));
      default:
        return {};
    }
  }
  // The tooltip gives every message trimmed, with a blank line between them.
  if (role == Qt::ToolTipRole && column == kMessages && !f.messages.empty()) {
    QStringList messages;
    for (const std::string& m : f.messages) {
      messages << QString::fromStdString(m).trimmed();
    }
    return messages.join(QStringLiteral("\n\n"));
  }
  if (role == Qt::ForegroundRole && (column == kMessages || column == kHeld)) {
    return kStopColour;
  }
  if (role == Qt::FontRole && column != kMessages) {
    return bytesFont_;
  }
  if (role == Qt::TextAlignmentRole && column == kTime) {
    return QVariant(Qt::AlignRight | Qt::AlignVCenter);
  }
  return {};
}

QVariant LineMonitorModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 ||
      section >= kColumns) {
    return {};
  }
  return Utf8(kColumnTitles[section]);
}

void LineMonitorModel::Refresh() {
  // An unchanged revision means the ring has not changed, so there is nothing to signal.
  if (paused_ || trace_.FrameRevision() == shownRevision_) {
    return;
  }
  shownRevision_ = trace_.FrameRevision();
  const std::uint64_t end = trace_.FramesRecorded();
  const std::uint64_t first = end - trace_.Frames().size();
  const std::uint64_t shownEnd = shownFirst_ + shownCount_;
  // With 800 to 1000 shown and the ring now holding 1050 to 1100, first is 1050, which is not
  // below shownEnd 1000, so the model resets to the ring's range.
  if (first >= shownEnd || first < shownFirst_) {
    // Cleared, or every row shown has gone.
    beginResetModel();
    shownFirst_ = first;
    shownCount_ = static_cast<std::size_t>(end - first);
    endResetModel();
    return;
  }
  // With 800 to 1000 shown and the ring holding 850 to 1020, the top 50 rows are removed, leaving
  // shownFirst_ 850 and shownCount_ 150.
  if (first > shownFirst_) {
    const auto gone = static_cast<int>(first - shownFirst_);
    beginRemoveRows({}, 0, gone - 1);
    shownFirst_ = first;
    shownCount_ -= static_cast<std::size_t>(gone);
    endRemoveRows();
  }
  if (shownCount_ > 0) {
    // The frame that was still open may have grown since.
    const int last = static_cast<int>(shownCount_) - 1;
    // This signal comes after the removal and before the insertion, so row indices match the rows
    // the view currently holds.
    emit dataChanged(index(last, 0), index(last, kColumns - 1));
  }
  // Continuing the example, 1020 − (850 + 150) = 20 rows are inserted as rows 150 to 169.
  const auto added = static_cast<int>(end - (shownFirst_ + shownCount_));
  if (added > 0) {
    const int rows = static_cast<int>(shownCount_);
    beginInsertRows({}, rows, rows + added - 1);
    shownCount_ += static_cast<std::size_t>(added);
    endInsertRows();
  }
}

void LineMonitorModel::SetPaused(bool paused) {
  if (paused == paused_) {
    return;
  }
  if (paused) {
    // Bringing the live rows up to date first keeps the view's row count in step before the reset.
    Refresh();
  }
  beginResetModel();
  paused_ = paused;
  snapshot_.clear();
  // The snapshot copies the whole ring, the same range a fresh live refresh would show.
  if (paused) {
    const Ring<FrameRecord>& frames = trace_.Frames();
    snapshot_.reserve(frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
      snapshot_.push_back(frames[i]);
    }
  } else {
    // On resume the range is taken again from the ring as a whole, so frames that came or went
    // during the pause need no row-by-row signals.
    shownFirst_ = trace_.FramesRecorded() - trace_.Frames().size();
    shownCount_ = trace_.Frames().size();
    shownRevision_ = trace_.FrameRevision();
  }
  endResetModel();
}

CLineMonitor::CLineMonitor(MotionTrace& trace, QWidget* parent)
    : QWidget(parent),
      trace_(trace),
      model_(trace, this),
      table_(new QTableView(this)),
      pause_(new QPushButton(Utf8(kPauseText), this)),
      clear_(new QPushButton(Utf8(kClearText), this)),
      save_(new QPushButton(Utf8(kSaveText), this)),
      count_(new QLabel(this)) {
  // Being checkable, the button's toggled signal carries the pause state.
  pause_->setCheckable(true);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(pause_);
  buttons->addWidget(clear_);
  buttons->addWidget(save_);
  buttons->addStretch();
  buttons->addWidget(count_);

  table_->setModel(&model_);
  table_->verticalHeader()->hide();
  table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // Rows get a fixed height of the font height plus 4 pixels, so the view does not size each row.
  table_->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
  table_->horizontalHeader()->setStretchLastSection(true);
  table_->setColumnWidth(LineMonitorModel::kTime, kTimeWidth);
  for (int c : {LineMonitorModel::kSent, LineMonitorModel::kHeld, LineMonitorModel::kEcho}) {
    table_->setColumnWidth(c, kBytesWidth);
  }
  table_->setColumnWidth(LineMonitorModel::kReply, kReplyWidth);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setWordWrap(false);
  table_->setAlternatingRowColors(true);

  auto* legend = new QLabel(Utf8(kLegend), this);
  legend->setWordWrap(true);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(buttons);
  layout->addWidget(table_, 1);
  layout->addWidget(legend);

  // On resume the view jumps to the newest frames.
  connect(pause_, &QPushButton::toggled, this, [this](bool on) {
    model_.SetPaused(on);
    if (!on) {
      table_->scrollToBottom();
    }
    UpdateCount();
  });
  connect(clear_, &QPushButton::clicked, this, [this] { OnClear(); });
  connect(save_, &QPushButton::clicked, this, [this] { OnSave(); });
  UpdateCount();
}

void CLineMonitor::Refresh() {
  if (model_.Paused()) {
    return;
  }
  const QScrollBar* bar = table_->verticalScrollBar();
  // Only a view already scrolled to the bottom follows new rows; one scrolled up stays where it
  // is.
  const bool following = bar->value() == bar->maximum();
  const int before = model_.rowCount();
  model_.Refresh();
  if (following && model_.rowCount() != before) {
    table_->scrollToBottom();
  }
  UpdateCount();
}

void CLineMonitor::UpdateCount() {
  count_->setText(Utf8(model_.Paused() ? kPausedCount : kFramesCount).arg(model_.rowCount()));
}

void CLineMonitor::OnClear() {
  // Unchecking the pause button emits toggled, which resumes the model with a fresh range before
  // Refresh runs.
  trace_.ClearFrames();
  if (model_.Paused()) {
    pause_->setChecked(false);  // nothing left to hold still
  }
  Refresh();
}

std::string CLineMonitor::Text() const {
  std::string text = MonitorHeader();
  // Text goes through the model's rows, so it saves the snapshot when paused and the shown rows
  // when live.
  for (int row = 0; row < model_.rowCount(); ++row) {
    text += MonitorLine(model_.Row(row));
  }
  return text;
}

void CLineMonitor::OnSave() {
  // Refreshing first puts the newest frames into a live save; while paused, Refresh does nothing.
  Refresh();
  SaveTextAs(this, kSaveChoice, [this] { return Text(); });
}

}  // namespace quillon
