#pragma once
// The runtime's own units, defined beside their start-ups and listed by StartUnits.
#include "runtime/units.h"

namespace vorel {

extern const Unit CommonUnit;
extern const Unit DatesUnit;
extern const Unit UtilitiesUnit;
extern const Unit OutputDeviceUnit;

}  // namespace vorel
