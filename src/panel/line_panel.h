#pragma once

#include <QThread>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "link/line_interrupt.h"
#include "link/serial_port.h"
#include "panel/axis_mask.h"
#include "panel/observed_events.h"
#include "panel/panel_view.h"

class QObject;

namespace quillon {

class LineSide;

// How a job handed to the panel ended.
enum class Outcome {
  kRan,
  kAbandoned,   // a stop overtook it while it waited on the line
  kSuperseded,  // a stop of an axis it would move came after it: it never ran
  kCancelled,   // its client no longer wanted it before its turn came
};

// Work a client hands the panel. It runs on the line thread in its turn: jobs in the
// first lane (the operator's typing and every stop) before those waiting in turn, each
// lane in arrival order. A stop also overtakes the job under way at its next wait on
// the line, and supersedes every job waiting in turn that would move an axis it stops,
// so that nothing the operator stopped starts again behind the stop.
struct Job {
  enum class Lane { kFirst, kInTurn };
  Lane lane = Lane::kInTurn;
  AxisMask stops = kNoAxis;
  AxisMask moves = kNoAxis;
  std::function<void(LineSide&)> run;
  // On the line thread, for a job that does not run (superseded or cancelled).
  std::function<void(LineSide&)> skip;
  // In the client's thread, once the job has ended one way or the other.
  std::function<void(Outcome)> done;
  // Set by the client from its thread: a job not yet begun is then skipped.
  std::shared_ptr<std::atomic<bool>> cancelled;

  // A stop overtakes what waits on the line, and drops the queued jobs that would move
  // the axes it stops.
  bool IsStop() const { return stops != kNoAxis; }
};

// What a client is told, in its own thread, in the order the panel told it.
class PanelListener {
 public:
  virtual ~PanelListener() = default;
  virtual void OnView(const PanelView& view) { (void)view; }
  // A message the panel's operations raised (the window shows a box).
  virtual void OnMessage(const std::string& text) { (void)text; }
  virtual void OnBeep() {}
  // What an observer of the panel was told (only for clients that observe).
  virtual void OnObserved(const std::vector<ObservedEvent>& events) { (void)events; }
};

// The way from the line thread to one client: deliveries are queued to the client's
// context object and stop once the client closes it.
class Mailbox : public std::enable_shared_from_this<Mailbox> {
 public:
  Mailbox(QObject* context, PanelListener* listener, bool observes)
      : context_(context), listener_(listener), observes_(observes) {}

  bool observes() const { return observes_; }
  // Any thread: queues `deliver` to run in the client's thread, if still open then.
  void Deliver(std::function<void(PanelListener&)> deliver);
  // A view, coalesced: while one waits to be taken, a newer one replaces it, so a burst
  // of refreshes costs the client one update. One that moves the focus is kept.
  void DeliverView(std::shared_ptr<const PanelView> view);
  // The client's thread: nothing more is delivered.
  void Close();

 private:
  std::mutex mutex_;
  QObject* context_;
  PanelListener* listener_;
  bool open_ = true;
  bool observes_;
  std::shared_ptr<const PanelView> waitingView_;  // guarded by mutex_
};

// The panel on a line thread of its own: the core, its controls held in memory, the
// periodic timer and the line's watch all live there, so no wait on the line ever
// holds the thread that shows the panel or serves its clients. Clients hand it jobs
// and hear from it through their mailboxes.
class LinePanel {
 public:
  explicit LinePanel(SerialPort& port);
  // Runs no further job; the line side goes on its own thread, which then ends.
  ~LinePanel();
  LinePanel(const LinePanel&) = delete;
  LinePanel& operator=(const LinePanel&) = delete;

  // Any thread. `replyTo` receives the job's `done` (null: nobody is told).
  void Enqueue(Job job, std::shared_ptr<Mailbox> replyTo);

  void Subscribe(std::shared_ptr<Mailbox> mailbox);
  void Unsubscribe(const std::shared_ptr<Mailbox>& mailbox);

  // Runs `work` on the line thread in its turn and waits for it: start-up, shutdown
  // and tests only, never from the line thread.
  void Call(const std::function<void(LineSide&)>& work);
  // The same for a whole job, in its lane and of its kind (a stop overtakes what waits
  // on the line); its `done` is not told.
  void Call(Job job);

 private:
  struct Queued {
    Job job;
    std::shared_ptr<Mailbox> replyTo;
    bool superseded = false;
  };

  void ScheduleDrain();  // with mutex_ held
  void DrainOne();
  void Run(Queued& item);

  QThread thread_;
  QObject* lineContext_ = nullptr;  // lives on the line thread
  LineInterrupt interrupt_;
  std::unique_ptr<LineSide> side_;  // created, used and destroyed on the line thread

  std::mutex mutex_;
  std::deque<Queued> first_;
  std::deque<Queued> inTurn_;
  bool drainScheduled_ = false;
  bool finished_ = false;
};

// One client of the panel: hands it jobs and hears from it in the thread of `context`.
// Destroying it ends both; jobs it handed over still run.
class PanelClient {
 public:
  PanelClient(LinePanel& panel, QObject* context, PanelListener* listener, bool observes = false);
  ~PanelClient();
  PanelClient(const PanelClient&) = delete;
  PanelClient& operator=(const PanelClient&) = delete;

  void Post(Job job) { panel_.Enqueue(std::move(job), mailbox_); }

 private:
  LinePanel& panel_;
  std::shared_ptr<Mailbox> mailbox_;
};

}  // namespace quillon
