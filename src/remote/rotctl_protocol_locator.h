#pragma once

// The arithmetic rotctld offers beside the rotator: Maidenhead locators, degrees in
// their written forms, and the great-circle distance and bearing between two places.
// Each gives the numbers rotctld 4.5.4 gives, its oddities included.

#include <optional>
#include <string>
#include <string_view>

namespace quillon::remote::locator {

// 1..6 pairs of characters; nullopt outside that.
std::optional<std::string> LonLatToLocator(double longitude, double latitude, int pairCount);

struct LonLat {
  double longitude = 0.0;
  double latitude = 0.0;
};
// The centre of the square a locator names; at most its first six pairs are read.
std::optional<LonLat> LocatorToLonLat(std::string_view locator);

// `southWest` 1 makes the value negative; the parts count by their size only.
double DmsToDecimal(int degrees, int minutes, double seconds, int southWest);

struct Dms {
  int degrees = 0;
  int minutes = 0;
  double seconds = 0.0;
  int southWest = 0;
};
Dms DecimalToDms(double degrees);

// rotctld adds its third argument as seconds and never makes the value negative.
double DmmmToDecimal(int degrees, double minutes, int third);

struct Dmmm {
  int degrees = 0;
  double minutes = 0.0;
  int southWest = 0;
};
Dmmm DecimalToDmmm(double degrees);

struct Bearing {
  double distanceKm = 0.0;
  double azimuth = 0.0;  // whole degrees
};
// nullopt when a longitude lies outside -180..180 or a latitude outside -90..90.
std::optional<Bearing> Qrb(double lon1, double lat1, double lon2, double lat2);

// nullopt outside 0..360 (NaN too).
std::optional<double> LongPathAzimuth(double shortPathDegrees);
double LongPathDistance(double shortPathKm);

}  // namespace quillon::remote::locator
