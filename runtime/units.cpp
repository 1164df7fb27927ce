#include "runtime/units.h"

#include <algorithm>
#include <vector>

#include "runtime/runtime_units.h"

namespace vorel {
namespace {

bool SameUnit(const Unit& a, const Unit& b) {
  return a.rank == b.rank && a.init == b.init && a.done == b.done;
}

// In rank order; units of one rank in the order they registered. The runtime's own units are
// named here, so they are linked with StartUnits. Function-local so that registrars running
// during static initialisation find it ready.
std::vector<Unit>& Units() {
  static std::vector<Unit> units = {CommonUnit, DatesUnit, UtilitiesUnit, OutputDeviceUnit};
  return units;
}

thread_local bool started = false;  // each thread starts its own engine

}  // namespace

void RegisterUnit(const Unit& unit) {
  std::vector<Unit>& units = Units();
  if (std::any_of(units.begin(), units.end(), [&](const Unit& u) { return SameUnit(u, unit); }))
    return;
  const auto after = std::upper_bound(units.begin(), units.end(), unit.rank,
                                      [](UnitRank rank, const Unit& u) { return rank < u.rank; });
  units.insert(after, unit);
}

void StartUnits() {
  if (started) return;
  started = true;
  for (const Unit& unit : Units())
    if (unit.init) unit.init();
}

void StopUnits() {
  if (!started) return;
  started = false;
  const std::vector<Unit>& units = Units();
  for (auto unit = units.rbegin(); unit != units.rend(); ++unit)
    if (unit->done) unit->done();
}

bool UnitsStarted() {
  return started;
}

}  // namespace vorel
