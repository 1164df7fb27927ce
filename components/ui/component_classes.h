#pragma once
// The dataset components' entries for the form reader. The table component's unit registers
// them at start-up: a program that reads forms holding TVrDbf includes this header.
#include "runtime/units.h"

namespace vorel {

// Registers TVrDbf and its stored properties with the form reader.
void RegisterVrDbfClass();

constexpr UnitRank TableComponentUnitRank = 150;
extern const Unit TableComponentUnit;
inline const UnitRegistrar TableComponentStartUp{TableComponentUnit};

}  // namespace vorel
