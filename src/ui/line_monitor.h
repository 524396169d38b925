#pragma once

#include <QAbstractTableModel>
#include <QWidget>
#include <cstdint>
#include <string>
#include <vector>

#include "trace/motion_trace.h"

class QLabel;
class QPushButton;
class QTableView;

namespace quillon {

// The frames of the trace as table rows, oldest first. Live, it follows the trace as
// frames come and go (Refresh); paused, it shows a copy taken when it paused.
class LineMonitorModel : public QAbstractTableModel {
 public:
  enum Column { kTime, kSent, kHeld, kEcho, kReply, kMessages, kColumns };

  explicit LineMonitorModel(const MotionTrace& trace, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  const FrameRecord& Row(int row) const;
  // Brings the rows up to the trace: rows that have gone are removed, new ones added.
  void Refresh();
  void SetPaused(bool paused);
  bool Paused() const { return paused_; }

 private:
  const MotionTrace& trace_;
  QVariant bytesFont_;  // bytes line up in a fixed font
  bool paused_ = false;
  std::vector<FrameRecord> snapshot_;
  std::uint64_t shownFirst_ = 0;  // sequence number of the first row shown
  std::size_t shownCount_ = 0;
  std::uint64_t shownRevision_ = 0;
};

// The line monitor's tab: every frame with its time, echo, reply and messages; pause,
// clear and save as text.
class CLineMonitor : public QWidget {
 public:
  explicit CLineMonitor(MotionTrace& trace, QWidget* parent = nullptr);

  void Refresh();
  // What the monitor shows, as saved: a header and one line per frame.
  std::string Text() const;

  LineMonitorModel& model() { return model_; }
  QTableView& table() { return *table_; }
  QPushButton& pauseButton() { return *pause_; }
  QPushButton& clearButton() { return *clear_; }
  QPushButton& saveButton() { return *save_; }

 private:
  void OnSave();
  void OnClear();
  void UpdateCount();

  MotionTrace& trace_;
  LineMonitorModel model_;
  QTableView* table_;
  QPushButton* pause_;
  QPushButton* clear_;
  QPushButton* save_;
  QLabel* count_;
};

}  // namespace quillon
