#include "panel/panel_jobs.h"

#include "panel/line_side.h"
#include "panel/panel_routes.h"

namespace quillon {

Job ClickJob(int controlId) {
  const ClickKind kind = ClickKindOf(controlId);
  Job job;
  job.lane = kind.stop ? Job::Lane::kFirst : Job::Lane::kInTurn;
  job.stop = kind.stop;
  job.stops = kind.stops;
  job.moves = kind.moves;
  job.run = [controlId](LineSide& side) { side.Click(controlId); };
  return job;
}

Job ShutdownJob() {
  Job job;
  job.lane = Job::Lane::kFirst;
  job.stop = true;
  job.stops = kBothAxes;
  job.run = [](LineSide& side) { side.Shutdown(); };
  return job;
}

}  // namespace quillon
