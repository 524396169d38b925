#include "remote/line_runner.h"

#include <QTimer>

#include "panel/line_side.h"

namespace quillon::remote {

namespace {

// What a client is told about a command a stop overtook (or, for a reading, that came
// back too late). A motion or a stop ends as it would have had it run and then been
// stopped, which is what rotctld answers, one command after the other: done. A reading
// that did not come back is an error, never an old angle.
Reply NotRun(const Command& command) {
  if (command.Is(Verb::GetPos)) {
    return {Status::kIo, {}};
  }
  return {};
}

}  // namespace

AxisMask AxesMoved(const Command& command) {
  if (command.Is(Verb::SetPos) || command.Is(Verb::Park)) {
    return kBothAxes;
  }
  if (command.Is(Verb::Move)) {
    return command.direction == kMoveLeft || command.direction == kMoveRight ? kPanAxis : kTiltAxis;
  }
  return kNoAxis;
}

LineRunner::LineRunner(LinePanel& panel, QObject* context, RemoteSettings settings)
    : client_(panel, context, &listener_),
      context_(context),
      remote_(std::make_shared<PanelRemote>(std::move(settings))) {}

void LineRunner::Execute(const Command& command, std::function<void(Reply)> answer) {
  if (std::optional<Reply> reply = remote_->WithoutPanel(command)) {
    // Facts of the service, not of the line: no reason to wait behind it.
    QTimer::singleShot(0, context_,
                       [reply = *reply, answer = std::move(answer)] { answer(reply); });
    return;
  }
  struct Pending {
    std::function<void(Reply)> answer;
    Reply reply;
    bool answered = false;
  };
  auto pending = std::make_shared<Pending>();
  pending->answer = std::move(answer);
  Job job;
  if (command.Is(Verb::Stop)) {
    job.lane = Job::Lane::kFirst;
    job.stops = kBothAxes;
  }
  job.moves = AxesMoved(command);
  job.run = [remote = remote_, command, pending](LineSide& side) {
    pending->reply = remote->Execute(side, command);
  };
  job.done = [command, pending](Outcome outcome) {
    if (!pending->answered) {
      pending->answered = true;
      pending->answer(outcome == Outcome::kRan ? pending->reply : NotRun(command));
    }
  };
  if (command.Is(Verb::GetPos)) {
    job.cancelled = std::make_shared<std::atomic<bool>>(false);
    QTimer::singleShot(kReadAnswerDeadline, context_, [pending, cancelled = job.cancelled] {
      if (!pending->answered) {
        pending->answered = true;
        cancelled->store(true);  // not begun yet: it need not run at all
        pending->answer({Status::kIo, {}});
      }
    });
  }
  client_.Post(std::move(job));
}

}  // namespace quillon::remote
