// Replies with a fixed shape: the status flags, the capabilities, and every command
// the protocol answers without the panel.
#include "remote/rotctl_protocol.h"
#include "remote/rotctl_protocol_locator.h"
#include "remote/rotctl_protocol_numbers.h"

namespace quillon::remote {

namespace {

using numbers::Fixed;
using numbers::ParseLeadingInteger;
using numbers::ParseLeadingNumber;

// What rotctld prints for '?' after a form mark, byte for byte.
constexpr std::string_view kHelpText =
    "Commands (some may not be available for this rotator):\n"
    "P: set_pos     (Azimuth, Elevation)\n"
    "p: get_pos     ()\n"
    "K: park        ()\n"
    "S: stop        ()\n"
    "R: reset       (Reset)\n"
    "M: move        (Direction, Speed)\n"
    "V: set_level   (Level, Level Value)\n"
    "v: get_level   (Level)\n"
    "U: set_func    (Func, Func Status)\n"
    "u: get_func    (Func)\n"
    "X: set_parm    (Parm, Parm Value)\n"
    "x: get_parm    (Parm)\n"
    "C: set_conf    (Token, Value)\n"
    "_: get_info    ()\n"
    "s: get_status  ()\n"
    "w: send_cmd    (Cmd)\n"
    "1: dump_caps   ()\n"
    "?: dump_state  ()\n"
    "L: lonlat2loc  (Longitude, Latitude, Loc Len [2-12])\n"
    "l: loc2lonlat  (Locator)\n"
    "D: dms2dec     (Degrees, Minutes, Seconds, S/W)\n"
    "d: dec2dms     (Dec Degrees)\n"
    "E: dmmm2dec    (Degrees, Dec Minutes, S/W)\n"
    "e: dec2dmmm    (Dec Deg)\n"
    "B: qrb         (Lon 1, Lat 1, Lon 2, Lat 2)\n"
    "A: a_sp2a_lp   (Short Path Deg)\n"
    "a: d_sp2d_lp   (Short Path km)\n"
    "?: pause       (Seconds)\n"
    "\n"
    "\n"
    "In interactive mode prefix long command names with '\\', e.g. '\\dump_state'\n"
    "\n"
    "The special command '-' is used to read further commands from standard input\n"
    "Commands and arguments read from standard input must be white space separated,\n"
    "comments are allowed, comments start with the # character and continue to the\n"
    "end of the line.\n";

// rotctld 4.5.4 writes its list of status flags twice over; so do we, byte for byte.
constexpr int kStatusListCopies = 2;

// The flags this positioner can report, in the order of their bits.
constexpr std::string_view kMoving = "MOVING";
constexpr std::string_view kMovingAz = "MOVING_AZ";
constexpr std::string_view kMovingLeft = "MOVING_LEFT";
constexpr std::string_view kMovingRight = "MOVING_RIGHT";
constexpr std::string_view kMovingEl = "MOVING_EL";
constexpr std::string_view kMovingUp = "MOVING_UP";
constexpr std::string_view kMovingDown = "MOVING_DOWN";

// Builds the list once with a space after every name, trailing space included, then repeats it
// kStatusListCopies times. For example {MOVING, MOVING_AZ} becomes "MOVING MOVING_AZ MOVING
// MOVING_AZ ". An empty list gives an empty string.
std::string FlagList(const std::vector<std::string_view>& names) {
  std::string once;
  for (std::string_view name : names) {
    once.append(name).push_back(' ');
  }
  std::string out;
  for (int i = 0; i < kStatusListCopies; ++i) {
    out.append(once);
  }
  return out;
}

// C's "%f".
std::string Decimal(double value) {
  // For example 1.5 becomes "1.500000" and -0.25 becomes "-0.250000".
  return Fixed(value, 6);
}

char YesNo(bool yes) {
  return yes ? 'Y' : 'N';
}

std::string CapsText(const CapsInfo& c) {
  const std::string statusFlags =
      FlagList({kMoving, kMovingAz, kMovingLeft, kMovingRight, kMovingEl, kMovingUp, kMovingDown});
  std::string t;
  t.append("Caps dump for model:\t").append(std::to_string(kReportedModel)).append("\n");
  t.append("Model name:\t\t").append(c.modelName).append("\n");
  t.append("Mfg name:\t\t").append(c.mfgName).append("\n");
  t.append("Backend version:\t").append(c.version).append("\n");
  t.append("Backend copyright:\t").append(c.copyright).append("\n");
  t.append("Backend status:\t\tStable\nRot type:\t\tAz-El\nPort type:\t\tNone\n");
  t.append("Write delay:\t\t0mS, timeout 0mS, 0 retries\nPost Write delay:\t0mS\n");
  t.append("Status flags: ").append(statusFlags).append("\n");
  t.append("Get functions: \nSet functions: \nExtra functions:\n");
  t.append("Get level: \nSet level: \nExtra levels:\n");
  t.append("Get parameters: \nSet parameters: \nExtra parameters:\n");
  t.append("Min Azimuth:\t\t").append(Fixed(c.range.minAzimuth, 2)).append("\n");
  t.append("Max Azimuth:\t\t").append(Fixed(c.range.maxAzimuth, 2)).append("\n");
  t.append("Min Elevation:\t\t").append(Fixed(c.range.minElevation, 2)).append("\n");
  t.append("Max Elevation:\t\t").append(Fixed(c.range.maxElevation, 2)).append("\n");
  t.append("Has priv data:\t\tN\nHas Init:\t\tN\nHas Cleanup:\t\tN\nHas Open:\t\tN\n");
  t.append("Has Close:\t\tN\nCan set Conf:\t\tN\nCan get Conf:\t\tN\n");
  t.append("Can set Position:\tY\nCan get Position:\tY\nCan Stop:\t\tY\n");
  // A single character is pushed here, so the next append has to start with the newline that ends
  // this line.
  t.append("Can Park:\t\t").push_back(YesNo(c.canPark));
  t.append("\nCan Reset:\t\tN\nCan Move:\t\tY\nCan get Info:\t\tY\nCan get Status:\t\tY\n");
  t.append("Can set Func:\tN\nCan get Func:\tN\nCan set Level:\tN\nCan get Level:\tN\n");
  t.append("Can set Param:\tN\nCan get Param:\tN\n\nOverall backend warnings: 0\n");
  return t;
}

Reply Refusal(Status status) {
  return {status, {}};
}

Reply Values(std::vector<Record> records) {
  return {Status::kOk, std::move(records)};
}

// No names to list: an empty line. A set command also ends with its status.
Reply NoNames(Verb verb) {
  // set_conf with "?" is refused as invalid rather than answered with an empty list.
  if (verb == Verb::SetConf) {
    return Refusal(Status::kInvalid);
  }
  // Only set_level, set_func and set_parm set the last member; get_level, get_func and get_parm
  // answer with the empty line alone.
  const bool set = verb == Verb::SetLevel || verb == Verb::SetFunc || verb == Verb::SetParm;
  return {Status::kOk, {Record{"\n", "\n", true}}, set};
}

// The arguments of an arithmetic command, read as rotctld reads them.
class Args {
 public:
  // Holds a reference, so the argument vector must outlive this object; ArithmeticReply keeps both
  // in one scope. Failure sticks: once one read fails, every later read is skipped and returns 0.
  explicit Args(const std::vector<std::string>& args) : args_(args) {}
  // A missing argument (reading stopped at a '?') fails like a wrong one.
  double Number(std::size_t i) {
    double v = 0.0;
    // The leading form, so "12abc" reads as 12. A missing index fails here the same way a word
    // that is not a number does.
    ok_ = ok_ && i < args_.size() && ParseLeadingNumber(args_[i], v);
    return v;
  }
  int Integer(std::size_t i) {
    int v = 0;
    ok_ = ok_ && i < args_.size() && ParseLeadingInteger(args_[i], v);
    return v;
  }
  bool ok() const { return ok_; }

 private:
  const std::vector<std::string>& args_;
  bool ok_ = true;
};

// LEN counts characters and is halved into pairs, rounding down. So 6 gives 3 pairs, 13 gives 6,
// and 0 or 1 gives 0, which LonLatToLocator refuses. The locator is computed even after a failed
// read, but the ok() check discards it.
Reply LocatorReply(Args& a) {
  const double lon = a.Number(0);
  const double lat = a.Number(1);
  const int length = a.Integer(2);
  const auto locator = locator::LonLatToLocator(lon, lat, length / 2);
  return a.ok() && locator ? Values({Value("Locator", *locator)}) : Refusal(Status::kInvalid);
}

// The locator text goes to LocatorToLonLat whole, not through Args. A loc2lonlat command that
// reaches here with an OK status always holds its one word.
Reply LonLatReply(const std::string& text) {
  const auto place = locator::LocatorToLonLat(text);
  if (!place) {
    return Refusal(Status::kInvalid);
  }
  return Values(
      {Value("Longitude", Decimal(place->longitude)), Value("Latitude", Decimal(place->latitude))});
}

// A failed read yields the conversion of 0. ArithmeticReply then replaces that reply with a
// refusal.
Reply DmsReply(Args& a) {
  const locator::Dms dms = locator::DecimalToDms(a.Number(0));
  return Values(
      {Value("Degrees", std::to_string(dms.degrees)), Value("Minutes", std::to_string(dms.minutes)),
       Value("Seconds", Decimal(dms.seconds)), Value("S/W", std::to_string(dms.southWest))});
}

Reply DmmmReply(Args& a) {
  const locator::Dmmm dmmm = locator::DecimalToDmmm(a.Number(0));
  return Values({Value("Degrees", std::to_string(dmmm.degrees)),
                 Value("Dec Minutes", Decimal(dmmm.minutes)),
                 Value("S/W", std::to_string(dmmm.southWest))});
}

// All four numbers are read before Qrb runs. An out-of-range coordinate is refused here; a word
// that does not parse is refused later by ArithmeticReply.
Reply QrbReply(Args& a) {
  const double lon1 = a.Number(0);
  const double lat1 = a.Number(1);
  const double lon2 = a.Number(2);
  const double lat2 = a.Number(3);
  const auto bearing = locator::Qrb(lon1, lat1, lon2, lat2);
  if (!bearing) {
    return Refusal(Status::kInvalid);
  }
  return Values({Value("QRB Distance", Decimal(bearing->distanceKm)),
                 Value("QRB Azimuth", Decimal(bearing->azimuth))});
}

// Values outside 0..360 are refused here, before the ok() check in ArithmeticReply.
Reply LongPathAzimuthReply(Args& a) {
  const auto azimuth = locator::LongPathAzimuth(a.Number(0));
  return azimuth ? Values({Value("Long Path Deg", Decimal(*azimuth))}) : Refusal(Status::kInvalid);
}

// Each case builds its reply from whatever was read; the final ok() check throws away any reply
// built from a failed read. LocatorToLonLat returns early because it reads nothing through Args.
// ReplyHere sends every other verb elsewhere, so only d_sp2d_lp reaches the default.
Reply ArithmeticReply(const Command& c) {
  Args a(c.args);
  Reply reply;
  switch (c.spec->verb) {
    case Verb::LonLatToLocator:
      reply = LocatorReply(a);
      break;
    case Verb::LocatorToLonLat:
      return LonLatReply(c.args[0]);
    case Verb::DmsToDecimal: {
      const int deg = a.Integer(0);
      const int min = a.Integer(1);
      const double sec = a.Number(2);
      // The S/W value goes to DmsToDecimal as read. Only its size is used there, so a value like 7
      // is accepted.
      const double value = locator::DmsToDecimal(deg, min, sec, a.Integer(3));
      reply = Values({Value("Dec Degrees", Decimal(value))});
      break;
    }
    case Verb::DecimalToDms:
      reply = DmsReply(a);
      break;
    case Verb::DmmmToDecimal: {
      const int deg = a.Integer(0);
      const double min = a.Number(1);
      reply = Values({Value("Dec Deg", Decimal(locator::DmmmToDecimal(deg, min, a.Integer(2))))});
      break;
    }
    case Verb::DecimalToDmmm:
      reply = DmmmReply(a);
      break;
    case Verb::Qrb:
      reply = QrbReply(a);
      break;
    case Verb::LongPathAzimuth:
      reply = LongPathAzimuthReply(a);
      break;
    default:  // LongPathDistance
      reply = Values({Value("Long Path km", Decimal(locator::LongPathDistance(a.Number(0))))});
      break;
  }
  return a.ok() ? reply : Refusal(Status::kInvalid);
}

}  // namespace

// MOVING comes first when either axis moves, then the pan pair, then the tilt pair. A tilt that is
// "clockwise" reports MOVING_UP. For example, pan alone turning clockwise gives "MOVING MOVING_AZ
// MOVING_RIGHT " written twice. When nothing moves, the value is empty rather than a doubled list.
Reply GetStatusReply(const StatusFlags& f) {
  std::vector<std::string_view> names;
  if (f.pan.moving || f.tilt.moving) {
    names.push_back(kMoving);
  }
  if (f.pan.moving) {
    names.push_back(kMovingAz);
    names.push_back(f.pan.clockwise ? kMovingRight : kMovingLeft);
  }
  if (f.tilt.moving) {
    names.push_back(kMovingEl);
    names.push_back(f.tilt.clockwise ? kMovingUp : kMovingDown);
  }
  return Values({Value("Status flags", names.empty() ? std::string() : FlagList(names))});
}

// The same text is passed as both strings of the single record. The last member is set, as NoNames
// sets it for the set commands.
Reply DumpCapsReply(const CapsInfo& caps) {
  const std::string text = CapsText(caps);
  return {Status::kOk, {Record{text, text, true}}, true};
}

// The checks run in a fixed order. A command with no spec, or with a bad status from parsing, is
// refused first, so ArithmeticReply only sees commands that were read whole. Next, commands the
// panel must answer return nullopt. Then comes a "?" name list, and only after that the reply for
// each verb.
std::optional<Reply> ReplyHere(const Command& c) {
  if (c.spec == nullptr || c.status != Status::kOk) {
    return Refusal(c.status);
  }
  if (!c.spec->answeredHere) {
    return std::nullopt;
  }
  if (c.listRequest) {
    return NoNames(c.spec->verb);
  }
  switch (c.spec->verb) {
    case Verb::Help: {
      Reply help = Values({Record{std::string(kHelpText), std::string(kHelpText), true}});
      // Help is the only reply built here that is marked bare.
      help.bare = true;
      return help;
    }
    case Verb::Reset: {
      // Any word that starts with a number answers not-available; anything else, such as "x", is
      // refused as invalid.
      int what = 0;
      return Refusal(ParseLeadingInteger(c.args[0], what) ? Status::kNotAvailable
                                                          : Status::kInvalid);
    }
    case Verb::SetConf:  // a value is needed before the setting is found missing
      // Reading stops at a first argument that starts with '?', so "?foo" leaves one word. That
      // case, like an empty value, gives invalid instead of not-available.
      return Refusal(c.args.size() == 2 && !c.args[1].empty() ? Status::kNotAvailable
                                                              : Status::kInvalid);
    case Verb::SetLevel:
    case Verb::SetFunc:
      return Refusal(Status::kNotAvailable);
    // What rotctld answers for a rotator with no port of its own to write to.
    case Verb::SendCmd:
      return Refusal(Status::kIo);
    case Verb::GetLevel:
    case Verb::GetFunc:
    case Verb::SetParm:
    case Verb::GetParm:
      return Refusal(Status::kInvalid);
    default:
      return ArithmeticReply(c);
  }
}

}  // namespace quillon::remote
