#include "panel/line_panel.h"

#include <QObject>
#include <future>

#include "panel/handoff.h"
#include "panel/line_side.h"

namespace quillon {

void Mailbox::Deliver(std::function<void(PanelListener&)> deliver) {
  std::lock_guard lock(mutex_);
  if (!open_) {
    return;
  }
  // Queued to the client's thread; its context takes the events with it if it goes.
  PostTo(context_, [self = shared_from_this(), deliver = std::move(deliver)] {
    // Closing happens in this same thread, so no lock is needed to see it.
    if (self->open_) {
      deliver(*self->listener_);
    }
  });
}

void Mailbox::DeliverView(std::shared_ptr<const PanelView> view) {
  std::unique_lock lock(mutex_);
  if (!open_) {
    return;
  }
  if (waitingView_ != nullptr && waitingView_->focus != kNoId) {
    // A view that moves the focus is shown as it is, the newer ones after it.
    lock.unlock();
    Deliver([view = std::move(view)](PanelListener& l) { l.OnView(*view); });
    return;
  }
  const bool waiting = waitingView_ != nullptr;
  waitingView_ = std::move(view);
  if (waiting) {
    return;  // the update already on its way takes this one
  }
  PostTo(context_, [self = shared_from_this()] {
    std::shared_ptr<const PanelView> latest;
    {
      std::lock_guard taking(self->mutex_);
      latest.swap(self->waitingView_);
    }
    if (self->open_ && latest) {
      self->listener_->OnView(*latest);
    }
  });
}

void Mailbox::Close() {
  std::lock_guard lock(mutex_);
  open_ = false;
}

LinePanel::LinePanel(SerialPort& port) {
  thread_.setObjectName(QStringLiteral("quillon-line"));
  thread_.start();
  lineContext_ = new QObject;
  lineContext_->moveToThread(&thread_);
  // Made on its own thread, so that its timers belong to it.
  CallAndWait(lineContext_,
              [this, &port] { side_ = std::make_unique<LineSide>(port, interrupt_); });
}

LinePanel::~LinePanel() {
  {
    std::lock_guard lock(mutex_);
    finished_ = true;
    first_.clear();
    inTurn_.clear();
  }
  CallAndWait(lineContext_, [this] { side_.reset(); });
  thread_.quit();
  thread_.wait();
  delete lineContext_;
}

void LinePanel::ScheduleDrain() {
  if (!drainScheduled_) {
    drainScheduled_ = true;
    PostTo(lineContext_, [this] { DrainOne(); });
  }
}

void LinePanel::Enqueue(Job job, std::shared_ptr<Mailbox> replyTo) {
  {
    std::lock_guard lock(mutex_);
    if (finished_) {
      return;
    }
    const bool stop = job.IsStop();
    if (stop) {
      for (Queued& waiting : inTurn_) {
        if ((waiting.job.moves & job.stops) != 0) {
          waiting.superseded = true;
        }
      }
    }
    std::deque<Queued>& lane = job.lane == Job::Lane::kFirst ? first_ : inTurn_;
    lane.push_back(Queued{std::move(job), std::move(replyTo)});
    // With the stop queued, and before the line thread can take it (and clear this):
    // the operation it overtakes returns to find it first.
    if (stop) {
      interrupt_.Request();
    }
    ScheduleDrain();
  }
}

void LinePanel::DrainOne() {
  Queued item;
  {
    std::lock_guard lock(mutex_);
    drainScheduled_ = false;
    if (finished_ || !side_) {
      return;
    }
    std::deque<Queued>& lane = !first_.empty() ? first_ : inTurn_;
    if (lane.empty()) {
      return;
    }
    item = std::move(lane.front());
    lane.pop_front();
    // One job a turn of the event loop, so the periodic tick keeps its place between them.
    if (!first_.empty() || !inTurn_.empty()) {
      ScheduleDrain();
    }
  }
  Run(item);
}

void LinePanel::Run(Queued& item) {
  LineSide& side = *side_;
  Job& job = item.job;
  Outcome outcome = Outcome::kRan;
  if (item.superseded || (job.cancelled && job.cancelled->load())) {
    outcome = item.superseded ? Outcome::kSuperseded : Outcome::kCancelled;
    if (job.skip) {
      job.skip(side);
    }
  } else {
    if (job.IsStop()) {
      interrupt_.Clear();  // the stop it announced is here
    }
    const bool ran = side.core().RunOperation([&] {
      if (job.run) {
        job.run(side);
      }
    });
    outcome = ran ? Outcome::kRan : Outcome::kAbandoned;
  }
  side.AfterJob();
  if (item.replyTo && job.done) {
    item.replyTo->Deliver([done = std::move(job.done), outcome](PanelListener&) { done(outcome); });
  }
}

void LinePanel::Subscribe(std::shared_ptr<Mailbox> mailbox) {
  Job job;
  job.lane = Job::Lane::kFirst;
  job.run = [mailbox](LineSide& side) { side.AddMailbox(mailbox); };
  Enqueue(std::move(job), nullptr);
}

void LinePanel::Unsubscribe(const std::shared_ptr<Mailbox>& mailbox) {
  Job job;
  job.lane = Job::Lane::kFirst;
  job.run = [mailbox](LineSide& side) { side.RemoveMailbox(mailbox); };
  Enqueue(std::move(job), nullptr);
}

void LinePanel::Call(const std::function<void(LineSide&)>& work) {
  Job job;
  job.run = [&work](LineSide& side) { work(side); };
  Call(std::move(job));
}

void LinePanel::Call(Job job) {
  std::promise<void> finished;
  auto future = finished.get_future();
  // Told when the job is gone, however it goes: run, abandoned by a stop, or dropped by a
  // panel that is closing. The last copy of the job tells.
  job.run = [run = std::move(job.run), told = std::shared_ptr<void>(nullptr, [&finished](void*) {
                                         finished.set_value();
                                       })](LineSide& side) { run(side); };
  Enqueue(std::move(job), nullptr);
  future.wait();
}

PanelClient::PanelClient(LinePanel& panel, QObject* context, PanelListener* listener, bool observes)
    : panel_(panel), mailbox_(std::make_shared<Mailbox>(context, listener, observes)) {
  panel_.Subscribe(mailbox_);
}

PanelClient::~PanelClient() {
  mailbox_->Close();
  panel_.Unsubscribe(mailbox_);
}

}  // namespace quillon
