#pragma once
// Unit start-up and shut-down. Each unit of the engine and the components has an Init/Done pair
// that runs once, in the fixed order of the slots below; StopUnits runs the Done steps in reverse.
// A layer registers its pair with a UnitRegistrar placed in the file that holds its commands, so
// the pair is linked whenever the layer is used.
#include <cstdint>

namespace vorel {

enum class UnitSlot : uint8_t {
  DatasetBase,
  Common,
  Dates,
  Utilities,
  MessageWindows,
  OutputDevice,
  TableFiles,
  WorkAreas,
  DbfDataset,
  NumericKeys,
  ParserTables,
  Expressions,
  PublishedDataset,
  Memos,
  Indexes,
  TableComponent,
  DemoForm,
  Count
};

using UnitStep = void (*)();

void RegisterUnit(UnitSlot slot, UnitStep init, UnitStep done);

struct UnitRegistrar {
  UnitRegistrar(UnitSlot slot, UnitStep init, UnitStep done) { RegisterUnit(slot, init, done); }
};

// Runs every registered Init in slot order; a second call without StopUnits does nothing.
void StartUnits();
// Runs every registered Done in reverse slot order.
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
