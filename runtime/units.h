#pragma once
// Unit start-up and shut-down. Each unit of the engine and the components has an Init/Done pair;
// StartUnits runs the Init steps once, in the documented start-up order, and StopUnits runs the
// Done steps in reverse.
//
// A unit names its own place in that order, a rank (lower ranks start first). The runtime's own
// units (common layer, dates, utilities, output device) are listed by the runtime itself and
// start with every EngineScope. A unit of a layer above declares its Unit in its header beside
// an inline UnitRegistrar, so every program that includes the header links the unit and its
// start-up, whichever objects of the static libraries the linker keeps:
//
//   extern const Unit TableFilesUnit;                      // defined beside its Init
//   inline const UnitRegistrar TableFilesStartUp{TableFilesUnit};
#include <cstdint>

namespace vorel {

using UnitStep = void (*)();
using UnitRank = uint8_t;

struct Unit {
  UnitRank rank;
  UnitStep init;  // may be empty
  UnitStep done;  // may be empty
};

// Ranks of the runtime's units; the units above take ranks between and after these in the
// documented order.
constexpr UnitRank CommonUnitRank = 10;
constexpr UnitRank DatesUnitRank = 20;
constexpr UnitRank UtilitiesUnitRank = 30;
constexpr UnitRank OutputDeviceUnitRank = 50;

// Adds a unit; registering the same unit again changes nothing.
void RegisterUnit(const Unit& unit);

struct UnitRegistrar {
  explicit UnitRegistrar(const Unit& unit) { RegisterUnit(unit); }
};

// Runs every registered Init in rank order; a second call without StopUnits does nothing.
void StartUnits();
// Runs every registered Done in reverse rank order.
void StopUnits();
bool UnitsStarted();

// Starts the units for its lifetime: one in main, one per test fixture.
class EngineScope {
 public:
  EngineScope() { StartUnits(); }
  ~EngineScope() { StopUnits(); }
  EngineScope(const EngineScope&) = delete;
  EngineScope& operator=(const EngineScope&) = delete;
};

}  // namespace vorel
