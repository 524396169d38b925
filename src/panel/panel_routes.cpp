/*
 * Maps panel click ids to core operations through one table of per-axis routes, walked once for
 * each axis via member pointers into that axis's control ids. RouteClick runs the bound operation,
 * and ClickKindOf classifies it as a stop or a move for queueing. RoutedClickIds lists every id
 * they understand and is built at compile time from the same table, so the three cannot disagree.
 */
#include "panel/panel_routes.h"

#include <array>
#include <optional>

#include "panel/panel_exchange.h"

namespace quillon {

namespace {

enum class Route { Stop, Jog, Feedback, GotoStop, GotoGo };

struct AxisRoute {
  int AxisControlIds::*control;
  Route route;
};

constexpr std::array kAxisRoutes{
    AxisRoute{&AxisControlIds::directionStop, Route::Stop},
    AxisRoute{&AxisControlIds::directionCcw, Route::Jog},
    AxisRoute{&AxisControlIds::directionCw, Route::Jog},
    AxisRoute{&AxisControlIds::feedbackButton, Route::Feedback},
    AxisRoute{&AxisControlIds::gotoStop, Route::GotoStop},
    AxisRoute{&AxisControlIds::gotoGo, Route::GotoGo},
};

// The size is two axes times the per-axis routes plus the two panel-wide buttons, so a new entry
// in kAxisRoutes grows the list with no other change.
constexpr std::array<int, 2 * kAxisRoutes.size() + 2> MakeIds() {
  std::array<int, 2 * kAxisRoutes.size() + 2> ids{};
  std::size_t n = 0;
  for (AxisId axis : kAxes) {
    for (const AxisRoute& r : kAxisRoutes) {
      ids[n++] = Traits(axis).controls.*r.control;
    }
  }
  ids[n++] = panel_ids::kStopBothAxes;
  ids[n++] = panel_ids::kOk;
  return ids;
}

constexpr auto kRoutedIds = MakeIds();

void Run(PanelCore& core, Route route, AxisId axis) {
  switch (route) {
    case Route::Stop:
      core.SendStop(axis);
      break;
    case Route::Jog:
      core.SendJog(axis);
      break;
    case Route::Feedback:
      core.ReadPositionFeedback(axis);
      break;
    case Route::GotoStop:
      core.StopGoto(axis);
      break;
    case Route::GotoGo:
      core.StartGoto(axis);
      break;
  }
}

struct FoundRoute {
  AxisId axis;
  Route route;
};

std::optional<FoundRoute> FindRoute(int controlId) {
  for (AxisId axis : kAxes) {
    for (const AxisRoute& r : kAxisRoutes) {
      if (Traits(axis).controls.*r.control == controlId) {
        return FoundRoute{axis, r.route};
      }
    }
  }
  return std::nullopt;
}

}  // namespace

ClickKind ClickKindOf(int controlId) {
  if (controlId == panel_ids::kStopBothAxes) {
    // Only the two-axis stop is handled before the table. OK and the feedback buttons fall through
    // to an empty kind, neither stopping nor moving.
    return {kBothAxes, kNoAxis};
  }
  const std::optional<FoundRoute> found = FindRoute(controlId);
  if (!found) {
    return {};
  }
  switch (found->route) {
    case Route::Stop:
    case Route::GotoStop:
      return {MaskOf(found->axis), kNoAxis};
    case Route::Jog:
    case Route::GotoGo:
      return {kNoAxis, MaskOf(found->axis)};
    case Route::Feedback:
      break;
  }
  return {};
}

std::span<const int> RoutedClickIds() {
  return kRoutedIds;
}

bool RouteClick(PanelCore& core, int controlId) {
  if (controlId == panel_ids::kStopBothAxes) {
    core.StopBothAxes();
    return true;
  }
  if (controlId == panel_ids::kOk) {
    core.OnOK();
    return true;
  }
  const std::optional<FoundRoute> found = FindRoute(controlId);
  if (!found) {
    return false;
  }
  Run(core, found->route, found->axis);
  return true;
}

}  // namespace quillon
