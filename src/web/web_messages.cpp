/*
 * Builds the server's JSON frames for the page and parses the page's command frames. Outgoing
 * messages are QJsonObjects written compactly. ParseCommand checks size, syntax, object shape and
 * repeated keys, finds the op in kOps, and uses that row's field mask first to refuse extra
 * members and then to read and range-check its own. Each refusal carries one of the fixed kRefused
 * reasons.
 */
#include "web/web_messages.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QString>

#include <array>
#include <cmath>

namespace quillon::web {

namespace {

// The fields a command may carry; each op takes exactly the ones its row names.
enum Field : unsigned { kAxis = 1u, kDir = 2u, kStep = 4u, kTarget = 8u };

// One row per op: its wire name and the Field bits of the members it takes besides op.
struct OpSpec {
  WebOp op;
  std::string_view name;
  unsigned fields;
};

constexpr std::array kOps{
    OpSpec{WebOp::StopAll, "stopAll", 0u},         // STOP BOTH AXIS
    OpSpec{WebOp::Jog, "jog", kAxis | kDir},       // a jog button pressed
    OpSpec{WebOp::Release, "release", kAxis},      // ... and let go
    OpSpec{WebOp::Alive, "alive", 0u},             // still held
    OpSpec{WebOp::Speed, "speed", kAxis | kStep},  // the speed bar
    OpSpec{WebOp::Goto, "goto", kAxis | kTarget},  // GO with the target
    OpSpec{WebOp::GotoStop, "gotoStop", kAxis},    // the go-to's STOP
};

struct FieldName {
  Field field;
  const char* name;
};
constexpr std::array kFieldNames{FieldName{kAxis, "axis"}, FieldName{kDir, "dir"},
                                 FieldName{kStep, "step"}, FieldName{kTarget, "target"}};

// Indexed by LineState's value, so the order must follow the enum's Open, Lost, Reconnected.
constexpr std::string_view kLineStateNames[] = {"open", "lost", "reconnected"};

QString Text(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string Compact(const QJsonObject& object) {
  return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

QJsonObject AxisObject(const WebAxis& a) {
  // The limit numbers are written only when known; otherwise the page sees just "known": false.
  QJsonObject limits{{"known", a.limitsKnown}};
  if (a.limitsKnown) {
    limits.insert("ccw", a.ccwLimit);
    limits.insert("cw", a.cwLimit);
  }
  // A missing or non-finite position becomes JSON null rather than a number.
  const bool hasPosition = a.position.has_value() && std::isfinite(*a.position);
  return QJsonObject{
      {"axis", Text(AxisName(a.axis))},
      {"position", hasPosition ? QJsonValue(*a.position) : QJsonValue(QJsonValue::Null)},
      {"limits", limits},
      {"goto", QJsonObject{{"running", a.gotoRunning}, {"target", a.gotoTarget}}},
      {"jog", a.jog},
      {"speed", QJsonObject{{"step", a.speedStep}, {"text", Text(a.speedText)}}},
  };
}

// Valid JSON has exactly one ':' per member outside strings; at the top level their
// count is the number of members written, which QJsonObject hides when a key repeats.
int TopLevelMembers(std::string_view json) {
  int depth = 0;
  int members = 0;
  bool inString = false;
  bool escaped = false;
  // Escapes are tracked so an escaped quote does not end a string, and colons inside strings are
  // never counted. For {"op":"jog","op":"alive"} this counts 2, while QJsonObject keeps one key.
  for (const char c : json) {
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '{' || c == '[') {
      ++depth;
    } else if (c == '}' || c == ']') {
      --depth;
    } else if (c == ':' && depth == 1) {
      ++members;
    }
  }
  return members;
}

const OpSpec* FindOp(const QJsonValue& value) {
  if (!value.isString()) {
    return nullptr;
  }
  // Names are compared as UTF-8 bytes, case-sensitively.
  const QByteArray name = value.toString().toUtf8();
  for (const OpSpec& spec : kOps) {
    if (name ==
        QByteArray::fromRawData(spec.name.data(), static_cast<qsizetype>(spec.name.size()))) {
      return &spec;
    }
  }
  return nullptr;
}

bool OnlyFieldsOf(const QJsonObject& object, const OpSpec& spec) {
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (it.key() == QLatin1String("op")) {
      continue;
    }
    bool allowed = false;
    for (const FieldName& f : kFieldNames) {
      // A key passes only if the op's mask includes it, so dir on a speed command fails.
      allowed = allowed || ((spec.fields & f.field) != 0u && it.key() == QLatin1String(f.name));
    }
    if (!allowed) {
      return false;
    }
  }
  return true;
}

std::optional<int> IntegerIn(const QJsonValue& value, int low, int high) {
  if (!value.isDouble()) {
    return std::nullopt;
  }
  const double d = value.toDouble();
  // The range test comes first, so the cast only sees values within low..high. The floor test
  // refuses 10.5 but takes 10.0.
  if (!(d >= low && d <= high) || d != std::floor(d)) {
    return std::nullopt;
  }
  return static_cast<int>(d);
}

std::optional<AxisId> AxisFrom(const QJsonValue& value) {
  for (AxisId axis : kAxes) {
    // Only the exact strings AxisName gives match. A missing member, a number or another string
    // matches none, so a missing field is refused here too.
    if (value == QJsonValue(Text(AxisName(axis)))) {
      return axis;
    }
  }
  return std::nullopt;
}

std::optional<JogDirection> DirectionFrom(const QJsonValue& value) {
  if (value == QJsonValue(QStringLiteral("ccw"))) {
    return JogDirection::Ccw;
  }
  if (value == QJsonValue(QStringLiteral("cw"))) {
    return JogDirection::Cw;
  }
  return std::nullopt;
}

// The reason views a static kRefused constant, so it stays valid after the call.
ParsedCommand Refuse(std::string_view reason) {
  return ParsedCommand{std::nullopt, reason};
}

// Reads the op's fields into `command`; their presence was checked by the caller.
ParsedCommand ReadFields(const QJsonObject& object, const OpSpec& spec, WebCommand command) {
  // Fields are checked in the order axis, dir, step, target, so the first bad one decides the
  // reason.
  if ((spec.fields & kAxis) != 0u) {
    const auto axis = AxisFrom(object.value(QLatin1String("axis")));
    if (!axis) {
      return Refuse(kRefusedAxis);
    }
    command.axis = *axis;
  }
  if ((spec.fields & kDir) != 0u) {
    const auto dir = DirectionFrom(object.value(QLatin1String("dir")));
    if (!dir) {
      return Refuse(kRefusedDir);
    }
    command.dir = *dir;
  }
  if ((spec.fields & kStep) != 0u) {
    const auto step = IntegerIn(object.value(QLatin1String("step")), kSpeedStepMin, kSpeedStepMax);
    if (!step) {
      return Refuse(kRefusedStep);
    }
    command.step = *step;
  }
  if ((spec.fields & kTarget) != 0u) {
    const auto target =
        IntegerIn(object.value(QLatin1String("target")), kGotoTargetMin, kGotoTargetMax);
    if (!target) {
      return Refuse(kRefusedTarget);
    }
    command.target = *target;
  }
  // Fields the op does not take keep WebCommand's defaults.
  return ParsedCommand{command, {}};
}

}  // namespace

std::string_view AxisName(AxisId axis) {
  // Every axis other than Pan is named tilt.
  return axis == AxisId::Pan ? "pan" : "tilt";
}

std::string_view OpName(WebOp op) {
  for (const OpSpec& spec : kOps) {
    if (spec.op == op) {
      return spec.name;
    }
  }
  // An op missing from kOps gets an empty name.
  return {};
}

std::string StateMessage(const WebView& view) {
  // The receiving page is left out, so 3 clients report 2 others, and 0 or 1 report none.
  const int others = view.clients > 1 ? view.clients - 1 : 0;
  return Compact(QJsonObject{
      {"type", "state"},
      {"axes", QJsonArray{AxisObject(view.pan), AxisObject(view.tilt)}},
      {"line", QJsonObject{{"state", Text(kLineStateNames[static_cast<int>(view.line)])},
                           {"device", Text(view.device)}}},
      {"others", others},
  });
}

std::string NoticeMessage(const WebNotice& notice) {
  // A JSON number is a double in the page: ids stay exact up to 2^53.
  return Compact(QJsonObject{
      {"type", "notice"}, {"id", static_cast<double>(notice.id)}, {"text", Text(notice.text)}});
}

std::string RefusedMessage(std::string_view reason) {
  return Compact(QJsonObject{{"type", "refused"}, {"reason", Text(reason)}});
}

ParsedCommand ParseCommand(std::string_view frame) {
  // The size check comes before parsing, so an oversized frame costs no JSON work.
  if (frame.size() > kMaxCommandBytes) {
    return Refuse(kRefusedTooLong);
  }
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(
      QByteArray::fromRawData(frame.data(), static_cast<qsizetype>(frame.size())), &error);
  if (error.error != QJsonParseError::NoError) {
    return Refuse(kRefusedNotJson);
  }
  if (!document.isObject()) {
    return Refuse(kRefusedNotObject);
  }
  const QJsonObject object = document.object();
  // Runs only on text already known to be a valid JSON object, which TopLevelMembers assumes.
  if (TopLevelMembers(frame) != object.size()) {
    return Refuse(kRefusedDuplicateField);
  }
  const OpSpec* spec = FindOp(object.value(QLatin1String("op")));
  if (spec == nullptr) {
    // An absent or non-string op gets kRefusedNoOp, and a string naming no op gets
    // kRefusedUnknownOp.
    return Refuse(object.value(QLatin1String("op")).isString() ? kRefusedUnknownOp : kRefusedNoOp);
  }
  if (!OnlyFieldsOf(object, *spec)) {
    return Refuse(kRefusedUnknownField);
  }
  WebCommand command;
  command.op = spec->op;
  return ReadFields(object, *spec, command);
}

}  // namespace quillon::web
