/*
 * Builds the Jobs LinePanel queues: a lane, the axes a job stops or moves, and a closure run later
 * on the line side.
 */
#include "panel/panel_jobs.h"

#include "panel/line_side.h"
#include "panel/panel_routes.h"

namespace quillon {

Job ClickJob(int controlId) {
  const ClickKind kind = ClickKindOf(controlId);
  Job job;
  job.stops = kind.stops;
  job.moves = kind.moves;
  job.lane = job.IsStop() ? Job::Lane::kFirst : Job::Lane::kInTurn;
  job.run = [controlId](LineSide& side) { side.Click(controlId); };
  return job;
}

Job ShutdownJob() {
  Job job;
  job.lane = Job::Lane::kFirst;
  job.stops = kBothAxes;
  job.run = [](LineSide& side) { side.Shutdown(); };
  return job;
}

}  // namespace quillon
