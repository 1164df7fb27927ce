// Engine commands as the dataset components need them.
#include "components/components_internal.h"
#include "runtime/hooks.h"
#include "runtime/vrcommon.h"
#include "tables/dbf4.h"

namespace vorel::ds {

void Reread() {
  if (RecCount() > 0) SKIP(0);
}

void SetIgnoreDeleted(bool ignore) {
  if (RecCount() > 0) {
    SetIgnoreDel(ignore);
    return;
  }
  const bool atOnce = SetHandleErrorsAtOnce(false);
  SetIgnoreDel(ignore);
  SetHandleErrorsAtOnce(atOnce);
  if (LastError == 212) {  // only the empty table's complaint; the setting took effect
    LastError = 0;
    TakeErrorMsg();
  }
}

bool OrderActive() {
  return IndexSubsystemPresent && IndexHooks.OrderActive && IndexHooks.OrderActive();
}

}  // namespace vorel::ds
