#include "runtime/units.h"

#include <array>
#include <cstddef>

namespace vorel {
namespace {

struct UnitEntry {
  UnitStep init = nullptr;
  UnitStep done = nullptr;
};

constexpr size_t SlotCount = static_cast<size_t>(UnitSlot::Count);

// Function-local so that registrars running during static initialisation find it ready.
std::array<UnitEntry, SlotCount>& Units() {
  static std::array<UnitEntry, SlotCount> units{};
  return units;
}

bool started = false;

}  // namespace

void RegisterUnit(UnitSlot slot, UnitStep init, UnitStep done) {
  Units()[static_cast<size_t>(slot)] = UnitEntry{init, done};
}

void StartUnits() {
  if (started) return;
  started = true;
  for (const UnitEntry& unit : Units())
    if (unit.init) unit.init();
}

void StopUnits() {
  if (!started) return;
  started = false;
  auto& units = Units();
  for (size_t i = SlotCount; i-- > 0;)
    if (units[i].done) units[i].done();
}

bool UnitsStarted() {
  return started;
}

}  // namespace vorel
