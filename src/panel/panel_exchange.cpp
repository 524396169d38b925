/*
 * Runs every edit box, radio group and check box of the panel through one DataExchange. Each pan
 * and tilt control id is bound to its PanelState field, with the range or length limit it is
 * checked against. Adding a control means one call here, placed where the validation order should
 * meet it.
 */
#include "panel/panel_exchange.h"

namespace quillon {

void ExchangePanel(DataExchange& dx, PanelState& s) {
  const AxisControlIds& pan = kPanTraits.controls;
  const AxisControlIds& tilt = kTiltTraits.controls;
  dx.Text(pan.speedText, s.pan.speedText);
  dx.Text(tilt.speedText, s.tilt.speedText);
  dx.Integer(pan.braking, s.pan.braking, kBrakingMin, kBrakingMax);
  dx.Integer(pan.node, s.pan.node, kNodeMin, kNodeMax);
  dx.Integer(tilt.braking, s.tilt.braking, kBrakingMin, kBrakingMax);
  dx.Integer(tilt.node, s.tilt.node, kNodeMin, kNodeMax);
  // The items do not follow the axes in turn: tilt's direction precedes pan's, and tilt's braking
  // precedes pan's go-to target. A failing tilt entry can therefore be reported while a later
  // failing pan entry goes unmentioned.
  dx.Radio(tilt.directionStop, s.tilt.direction);
  dx.Radio(pan.directionStop, s.pan.direction);
  dx.Text(panel_ids::kLastCommand, s.lastCommandText);
  dx.Text(pan.rawFeedbackText, s.pan.rawFeedbackText);
  dx.Text(tilt.rawFeedbackText, s.tilt.rawFeedbackText);
  dx.Text(pan.positionText, s.pan.positionText, kPositionTextLimit);
  dx.Text(tilt.positionText, s.tilt.positionText, kPositionTextLimit);
  dx.Integer(pan.gotoTarget, s.pan.gotoTarget, kTargetMin, kTargetMax);
  dx.Radio(pan.gotoStop, s.pan.gotoMode);
  dx.Number(pan.gain, s.pan.gain, kGainMin, kGainMax);
  dx.Integer(pan.decel, s.pan.decel, kRateMin, kRateMax);
  dx.Integer(pan.accel, s.pan.accel, kRateMin, kRateMax);
  dx.Integer(pan.maxSpeed, s.pan.maxSpeed, kRateMin, kRateMax);
  dx.Check(panel_ids::kFeedbackEnable, s.feedbackEnabled);
  dx.Text(pan.ccwLimitText, s.pan.ccwLimitText, kLimitTextLimit);
  dx.Text(pan.cwLimitText, s.pan.cwLimitText, kLimitTextLimit);
  dx.Text(tilt.ccwLimitText, s.tilt.ccwLimitText, kLimitTextLimit);
  dx.Text(tilt.cwLimitText, s.tilt.cwLimitText, kLimitTextLimit);
  dx.Integer(tilt.accel, s.tilt.accel, kRateMin, kRateMax);
  dx.Number(tilt.gain, s.tilt.gain, kGainMin, kGainMax);
  dx.Integer(tilt.gotoTarget, s.tilt.gotoTarget, kTargetMin, kTargetMax);
  dx.Integer(tilt.maxSpeed, s.tilt.maxSpeed, kRateMin, kRateMax);
  dx.Integer(tilt.decel, s.tilt.decel, kRateMin, kRateMax);
  dx.Radio(tilt.gotoStop, s.tilt.gotoMode);
}

}  // namespace quillon
