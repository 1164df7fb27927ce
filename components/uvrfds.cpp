// TVrFileDataSet: construction, opening the table file with its options, table locks and the
// answers that depend on the engine's order.
#include "components/uvrfds.h"

#include "components/components_internal.h"
#include "platform/file.h"
#include "runtime/hooks.h"
#include "runtime/vrcommon.h"

namespace vorel {

namespace {

// Open modes forced for a read-only dataset: read only, exclusive or shared with everybody.
constexpr uint8_t ReadOnlyExclusiveMode = 0x00;
constexpr uint8_t ReadOnlySharedMode = 0x40;

}  // namespace

TVrFileDataSet::TVrFileDataSet(vcl::TComponent* owner)
    : TVrCDataSet(owner), indexList_(std::make_unique<vcl::TStringList>()) {
  createIndex_ = ciNotFound;
  createIfNotFound_ = true;
}

TVrFileDataSet::~TVrFileDataSet() {
  // Closed here, while this class's part of the dataset still exists.
  Destroying();
  Close();
  indexList_.reset();
}

bool TVrFileDataSet::IsSequenced() {
  const WorkArea* wa = DbfArea("IsSequenced");
  return !(Filtered() || (wa && OrderIsActive(*wa)));
}

// The engine goes onto the active record (the framework knows its cursor moved) and estimates.
double TVrFileDataSet::ApproximatePosition() {
  if (!Active() || State() != vcl::dsBrowse || IsEmpty()) return -1;
  UpdateCursorPos();
  WorkArea* wa = DbfCommandArea("ApproximatePosition", "OrderPosition");
  return wa ? OrderPositionIn(*wa) : -1;
}

// The engine goes to about that share of its order; the window is rebuilt around the record.
void TVrFileDataSet::SetApproximatePosition(double position) {
  if (!Active() || IsEmpty()) return;
  CheckBrowseMode();
  DoBeforeScroll();
  WorkArea* wa = DbfCommandArea("SetApproximatePosition", "GoOrderPosition");
  if (!wa || GoOrderPositionIn(*wa, position) != 0) return;
  ResyncFromEngine();
}

bool TVrFileDataSet::IsLive() {
  return !(Designing() && exclusive_);
}

bool TVrFileDataSet::ALock() {
  WorkArea* wa = DbfCommandArea("ALock", "ALock");
  return wa && ALockIn(*wa);
}

void TVrFileDataSet::UnLock() {
  if (WorkArea* wa = DbfCommandArea("UnLock", "Unlock")) UnlockIn(*wa);
}

void TVrFileDataSet::SetExclusive(bool exclusive) {
  if (exclusive == exclusive_) return;
  exclusive_ = exclusive;
  if (!Active()) return;
  Close();
  Open();
}

bool TVrFileDataSet::OpenTable(const std::string& fileName) {
  if (createIfNotFound_ && !platform::FileExists(fileName) && !CreateFromDbfFields())
    ShowDbfWarning("Could not create \"%s\"", {DbfFileName()});

  OpenRequest request = TableRequest(fileName);
  request.exclusive = exclusive_;
  request.alias = TrimBoth(Name());
  request.fixRecordCount = autoFixRecCount_;
  if (ReadOnly()) request.openMode = exclusive_ ? ReadOnlyExclusiveMode : ReadOnlySharedMode;
  request.readHook = ReadHook;
  request.writeHook = WriteHook;
  if (vorel::OpenWorkArea(CurrentArea, request) != 0) return false;
  const uint8_t slot = CurrentArea;
  try {
    PrepareIndex();
  } catch (...) {
    // The dataset stays closed: so does its table, or its alias would stay taken.
    CloseAreaAt(slot);
    throw;
  }
  return true;
}

}  // namespace vorel
