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
constexpr uint16_t ReadOnlyExclusiveMode = 0x00;
constexpr uint16_t ReadOnlySharedMode = 0x40;

// Restores two engine settings however the open ends.
struct OpenSettingsGuard {
  bool autoFixRecCount = vorel::AutoFixRecCount;
  uint16_t forcedOpenMode = ForcedOpenMode;
  ~OpenSettingsGuard() {
    vorel::AutoFixRecCount = autoFixRecCount;
    ForcedOpenMode = forcedOpenMode;
  }
};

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
  SelectDbf("IsSequenced");
  return !(Filtered() || ds::OrderActive());
}

bool TVrFileDataSet::IsLive() {
  return !(Designing() && exclusive_);
}

bool TVrFileDataSet::ALock() {
  SelectDbf("ALock");
  return vorel::ALock();
}

void TVrFileDataSet::UnLock() {
  SelectDbf("UnLock");
  vorel::Unlock();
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

  std::string command = fileName;
  if (exclusive_) command += " EXCLUSIVE";
  const std::string alias = TrimBoth(Name());
  if (!alias.empty()) command += " ALIAS " + alias;

  {
    OpenSettingsGuard guard;
    vorel::AutoFixRecCount = autoFixRecCount_;
    if (ReadOnly()) ForcedOpenMode = exclusive_ ? ReadOnlyExclusiveMode : ReadOnlySharedMode;
    if (ReadHook || WriteHook)
      UseWithHooks(command, nullptr, 0, ReadHook, WriteHook);
    else
      Use(command);
  }
  if (LastError != 0) return false;
  PrepareIndex();
  return true;
}

bool TVrFileDataSet::PrepareIndex() {
  // The place where the production index is built, verified or opened from IndexList. A table
  // without index definitions whose header names no production index needs nothing here, and
  // neither does the designer; the index steps join when the index subsystem is linked in.
  return true;
}

}  // namespace vorel
