#include "remote/rotctl_protocol_locator.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace quillon::remote::locator {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegreesPerRadian = 180.0 / kPi;
// rotctld's kilometres per degree of arc, and what follows from it.
constexpr double kKmPerDegree = 111.2;
constexpr double kHalfCircumferenceKm = 180.0 * kKmPerDegree;
constexpr double kCircumferenceKm = 360.0 * kKmPerDegree;

constexpr int kMaxPairs = 6;

// Each pair: how many squares it divides the one before into, and its first character.
struct PairKind {
  int range;
  char first;
};
constexpr std::array<PairKind, kMaxPairs> kPairs{{
    {18, 'A'},
    {10, '0'},
    {24, 'A'},
    {10, '0'},
    {24, 'A'},
    {10, '0'},
}};

// Both axes are worked on a 180-degree scale: longitude is halved.
constexpr double kScale = 180.0;
// Lifts an ordinate that is a hair below a square's edge onto it, as rotctld does.
constexpr double kEdgeLift = 270.000001;

// C's (int) on rotctld's machines: what lies outside int, NaN included, becomes INT_MIN.
int Truncated(double value) {
  return value > -2147483649.0 && value < 2147483648.0 ? static_cast<int>(value) : INT_MIN;
}

// C's abs(): INT_MIN stays INT_MIN.
double Magnitude(int value) {
  return value == INT_MIN ? static_cast<double>(value) : std::abs(value);
}

double Radians(double degrees) {
  return degrees / kDegreesPerRadian;
}

// -180 < result <= 180, worked out as rotctld works it out: on the magnitude, the
// sign put back after (its rounding included).
double Normalised(double degrees) {
  double d = std::fmod(std::fabs(degrees) + 180.0, 360.0) - 180.0;
  if (degrees < 0.0) {
    d = -d;
  }
  return d == -180.0 ? 180.0 : d;
}

std::optional<int> PairValue(char c, const PairKind& kind) {
  const int value = std::toupper(static_cast<unsigned char>(c)) - kind.first;
  if (value < 0 || value >= kind.range) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

std::optional<std::string> LonLatToLocator(double longitude, double latitude, int pairCount) {
  if (pairCount < 1 || pairCount > kMaxPairs) {
    return std::nullopt;
  }
  std::string locator(static_cast<std::size_t>(pairCount) * 2, ' ');
  for (int axis = 0; axis < 2; ++axis) {
    // Far below the range the ordinate stays negative, and rotctld writes punctuation
    // from before the alphabet ("=J'0*A'0*A'0"); so does this.
    double ordinate = std::fmod((axis == 0 ? longitude / 2.0 : latitude) + kEdgeLift, kScale);
    double divisions = 1.0;
    for (int pair = 0; pair < pairCount; ++pair) {
      divisions *= kPairs[pair].range;
      const double square = kScale / divisions;
      const int value = Truncated(ordinate / square);
      ordinate -= square * value;
      locator[static_cast<std::size_t>(pair * 2 + axis)] =
          static_cast<char>(kPairs[pair].first + value);
    }
  }
  return locator;
}

std::optional<LonLat> LocatorToLonLat(std::string_view locator) {
  const int pairs = std::min(static_cast<int>(locator.size() / 2), kMaxPairs);
  if (pairs < 1) {
    return std::nullopt;
  }
  std::array<double, 2> ordinates{};
  for (int axis = 0; axis < 2; ++axis) {
    double ordinate = -kScale / 2.0;
    double divisions = 1.0;
    double square = kScale;
    for (int pair = 0; pair < pairs; ++pair) {
      const auto value =
          PairValue(locator[static_cast<std::size_t>(pair * 2 + axis)], kPairs[pair]);
      if (!value) {
        return std::nullopt;
      }
      divisions *= kPairs[pair].range;
      square = kScale / divisions;
      ordinate += square * *value;
    }
    ordinates[axis] = ordinate + square / 2.0;  // the centre of the square
  }
  return LonLat{ordinates[0] * 2.0, ordinates[1]};
}

double DmsToDecimal(int degrees, int minutes, double seconds, int southWest) {
  const double value = Magnitude(degrees) + Magnitude(minutes) / 60.0 + std::fabs(seconds) / 3600.0;
  return southWest == 1 ? -value : value;
}

Dms DecimalToDms(double degrees) {
  const double d = Normalised(degrees);
  const double magnitude = std::fabs(d);
  Dms dms;
  dms.southWest = d < 0.0 ? 1 : 0;
  dms.degrees = Truncated(magnitude);
  const double minutes = (magnitude - dms.degrees) * 60.0;
  dms.minutes = Truncated(minutes);
  dms.seconds = (minutes - dms.minutes) * 60.0;
  return dms;
}

double DmmmToDecimal(int degrees, double minutes, int third) {
  return Magnitude(degrees) + std::fabs(minutes) / 60.0 + third / 3600.0;
}

Dmmm DecimalToDmmm(double degrees) {
  const double d = Normalised(degrees);
  const double magnitude = std::fabs(d);
  Dmmm dmmm;
  dmmm.southWest = d < 0.0 ? 1 : 0;
  dmmm.degrees = Truncated(magnitude);
  dmmm.minutes = (magnitude - dmmm.degrees) * 60.0;
  return dmmm;
}

std::optional<Bearing> Qrb(double lon1, double lat1, double lon2, double lat2) {
  // Written as rotctld checks: NaN passes, and comes out as "nan".
  const auto lonOut = [](double lon) { return lon < -180.0 || lon > 180.0; };
  const auto latOut = [](double lat) { return lat < -90.0 || lat > 90.0; };
  if (lonOut(lon1) || lonOut(lon2) || latOut(lat1) || latOut(lat2)) {
    return std::nullopt;
  }
  const double phi1 = Radians(lat1);
  const double phi2 = Radians(lat2);
  const double deltaLon = Radians(lon2) - Radians(lon1);
  const double cosArc =
      std::sin(phi1) * std::sin(phi2) + std::cos(phi1) * std::cos(phi2) * std::cos(deltaLon);
  // rotctld calls nearly the same place no distance, and nearly the antipode half
  // the world, both with bearing 0.
  if (cosArc > 0.999999999999999) {
    return Bearing{};
  }
  if (cosArc < -0.999999) {
    return Bearing{kHalfCircumferenceKm, 0.0};
  }
  Bearing b;
  b.distanceKm = kKmPerDegree * kDegreesPerRadian * std::acos(cosArc);
  const double y = std::sin(deltaLon) * std::cos(phi2);
  const double x =
      std::cos(phi1) * std::sin(phi2) - std::sin(phi1) * std::cos(phi2) * std::cos(deltaLon);
  double azimuth = std::fmod(360.0 + kDegreesPerRadian * std::atan2(y, x), 360.0);
  b.azimuth = std::floor(azimuth + 0.5);
  return b;
}

std::optional<double> LongPathAzimuth(double shortPathDegrees) {
  if (!(shortPathDegrees >= 0.0 && shortPathDegrees <= 360.0)) {
    return std::nullopt;
  }
  return shortPathDegrees >= 180.0 ? shortPathDegrees - 180.0 : shortPathDegrees + 180.0;
}

double LongPathDistance(double shortPathKm) {
  return kCircumferenceKm - shortPathKm;
}

}  // namespace quillon::remote::locator
