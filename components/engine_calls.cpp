// Engine commands as the dataset components need them.
#include "components/components_internal.h"
#include "runtime/hooks.h"
#include "runtime/vrcommon.h"
#include "tables/dbf4.h"

namespace vorel::ds {

bool OrderActive() {
  return IndexSubsystemPresent && IndexHooks.OrderActive && IndexHooks.OrderActive();
}

}  // namespace vorel::ds
