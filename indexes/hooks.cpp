// IndexInit: the operations the table layer reaches through IndexHooks. A raised index error ends
// the hook quietly (its code stays in LastError), so the table layer's command returns normally.
#include "indexes/index_internal.h"
#include "runtime/vrutils.h"

namespace vorel {

namespace {

// A raise took the context message out of LastErrorMsg into the exception, which ends here: the
// message goes back, so that the caller that finds the code also finds what failed.
void KeepRaisedMessage(const EVorelError& e) {
  if (LastError == 0 || !LastErrorMsg.empty()) return;
  const std::string prefix = ErrorText(LastError) + "\r\n";
  const std::string& text = e.Message();
  LastErrorMsg = text.starts_with(prefix) ? text.substr(prefix.size()) : text;
}

// Runs body on the current work area's index; fallback() answers when there is none or it
// raises (asked only then: every step of a walk comes through here).
template <typename Fallback, typename Body>
auto OnIndexOr(Fallback fallback, Body body) {
  IndexState* index = CurrentIndex();
  if (!index) return fallback();
  try {
    return body(*index);
  } catch (const EVorelError& e) {
    KeepRaisedMessage(e);
    return fallback();
  }
}

template <typename Result, typename Body>
Result OnIndex(Result fallback, Body body) {
  return OnIndexOr([&] { return fallback; }, body);
}

// OnIndex needs a value to return, so a body without one is wrapped to give a 0 that nobody reads.
template <typename Body>
void OnIndexVoid(Body body) {
  OnIndex(0, [&](IndexState& index) {
    body(index);
    return 0;
  });
}

// As an argument of OnIndex this is evaluated before the step runs, so a step that moves the table
// and then raises still yields the record it started from.
int32_t StayingRecord() {
  const WorkArea* wa = CurrentWorkArea();
  return wa ? wa->file.currentRecord : 0;
}

// One past the last record: a table of 10 records gives 11.
int32_t EofRecord() {
  const WorkArea* wa = CurrentWorkArea();
  return wa ? wa->file.recordCount + 1 : 0;
}

// In natural order the tag keeps the position it had (a key and its record): each order change
// positions it anew (SyncIndex), so a scan in record order computes no key per record. A step in
// key order leaves the tag on the record's entry with the entry's key, the key the record had
// when the node was read: the position stands as it is, and a walk computes no key per record
// either. Only another program's write since may have moved the record's key; then it is taken.
void RefreshControllingKey(IndexState& index) {
  TagDescriptor* tag = index.Slot(1);
  WorkArea& wa = AreaOf(index);
  if (!tag || index.naturalOrder || wa.file.currentRecord < 1 ||
      wa.file.currentRecord > wa.file.recordCount)
    return;
  if (tag->currentRecord == wa.file.currentRecord && !tag->eof && !tag->bof) {
    const PathStack& path = SharedPath();
    if (path.owner == tag->serial && !path.frames.empty() && SemaphoreCaughtUp(index.area)) return;
  }
  MakeKey(index, *tag, tag->currentKey.data());
  if (tag->currentRecord != wa.file.currentRecord) SharedPath().Reset(0);
  tag->currentRecord = wa.file.currentRecord;
}

// The key is made afresh from the current record into a local buffer, which leaves the tag's
// stored position alone. An empty slot gives an empty text.
std::string SlotKeyText(uint8_t slot) {
  return OnIndex(std::string(), [&](IndexState& index) {
    TagDescriptor* tag = index.Slot(slot);
    if (!tag) return std::string();
    KeyBuffer key{};
    MakeKey(index, *tag, key.data());
    return KeyDisplayText(*tag, key.data());
  });
}

// A shared writer that took the write lock first rolls back what a killed writer's hot journal
// holds, before it reads the record it changes or its keys; a failed rollback releases the lock.
void RecoverUnderWriteLock() {
  IndexState* index = CurrentIndex();
  if (!index || AreaOf(*index).exclusive || !SemaphoreWriteHeld(index->area)) return;
  try {
    RecoverIndex(*index, true);
  } catch (const EVorelError&) {
    const SavedError failure;
    SetLockSemaphoreProc(false);
    failure.Restore();
    throw;
  }
}

}  // namespace

void IndexInit() {
  ExactMatch = SoftSeek = FlushAfterAnchorWrite = false;
  SemaphoreDir.clear();
  SemaphoreReadWait = initial::SemaphoreReadWait;
  IndexCacheLeaves = initial::IndexCacheLeaves;
  IndexFound = false;
  SetIndexProgress(nullptr, 0);
  ResetSemaphores();
  SharedPath().Reset(0);
  if (IndexSubsystemPresent) {
    SetError(ErrorCode::InternalError, "ERROR: BOTH INDEX4 and VRNDX units linked in. [IndexInit]");
    return;
  }
  IndexHookTable& h = IndexHooks;
  h.OrderActive = [] {
    IndexState* index = CurrentIndex();
    return index && index->Slot(1);
  };
  h.SyncIndex = [] { OnIndexVoid([](IndexState& index) { SyncTag(index, 1, true); }); };
  // After a raised error a step stays where it is and first/last give EOF, so the table layer
  // stops there with the index's code instead of reading record 0 and reporting that.
  h._FindNextRec = [] { return OnIndexOr(StayingRecord, FindNextRec); };
  h._FindPriorRec = [] { return OnIndexOr(StayingRecord, FindPriorRec); };
  h._FindFirstRec = [] { return OnIndex(EofRecord(), FindFirstRec); };
  h._FindLastRec = [] { return OnIndex(EofRecord(), FindLastRec); };
  h.OrderAtEnd = [] {
    return OnIndex(false, [](IndexState& index) {
      return index.naturalOrder ? AreaOf(index).file.atEnd : index.Slot(1)->eof;
    });
  };
  h.OrderAtStart = [] {
    return OnIndex(false, [](IndexState& index) {
      return index.naturalOrder ? AreaOf(index).file.atStart : index.Slot(1)->bof;
    });
  };
  h.AppendNewKey = [] { OnIndexVoid(AppendNewKeys); };
  h.OrderSetKey = [] { OnIndexVoid(RefreshControllingKey); };
  h.OrderBeforeReplace = [] {
    OnIndexVoid([](IndexState& index) {
      SyncTag(index, 1, true);
      LastError = 0;
      RememberKeysBeforeReplace(index);
    });
  };
  h.CompareKeys = [] { OnIndexVoid(UpdateKeysAfterReplace); };
  h.ReplaceRecordWithKeys = [](const std::function<void()>& writeRecord) {
    if (!CurrentIndex()) {
      writeRecord();
      return;
    }
    OnIndexVoid([&](IndexState& index) { ReplaceRecordWithKeys(index, writeRecord); });
  };
  h.AddRecoveredKeys = [] { OnIndexVoid(AddRecoveredKeys); };
  h.OrderSetStart = [] { OnIndexVoid([](IndexState& index) { index.Slot(1)->bof = true; }); };
  h.OrderSetEnd = [] { OnIndexVoid([](IndexState& index) { index.Slot(1)->eof = true; }); };
  h.FoundFlag = &IndexFound;
  h.Reindex = [] { Reindex(); };
  h.CloseIndex = [] { CloseIndex(); };
  h.SetIndexToNone = [] { SetIndexTo(""); };
  h.TagDescription = [](uint8_t slot) {
    return OnIndex(std::string(), [&](IndexState& index) {
      TagDescriptor* tag = index.Slot(slot);
      return tag ? DescribeTag(index, *tag) : std::string();
    });
  };
  h.SlotKeyText = SlotKeyText;
  h.CurrentKeyText = [] {
    return OnIndex(std::string(), [](IndexState& index) {
      if (index.naturalOrder || !index.Slot(1))
        return "Rec:" + StrInt(AreaOf(index).file.currentRecord, 10);
      return SlotKeyText(1);
    });
  };
  h.OrderPosition = [] {
    return OnIndex(-1.0, [](IndexState& index) {
      TagDescriptor* tag = index.Slot(1);
      return index.naturalOrder || !tag ? -1.0 : KeyPosition(index, *tag);
    });
  };
  h.FindRecAtPosition = [](double fraction) {
    return OnIndex(EofRecord(),
                   [&](IndexState& index) { return FindRecAtPosition(index, fraction); });
  };
  h.TagAscending = [](uint8_t slot) {
    return OnIndex(false, [&](IndexState& index) {
      TagDescriptor* tag = index.Slot(slot);
      return tag && !tag->shape.descending;
    });
  };
  h.TagUpperCase = [](uint8_t) { return false; };
  h.CommitIndex = [](DbfFile& table) -> uint16_t {
    IndexState* index = IndexOfTable(table);
    return index ? CommitIndexBatch(*index) : 0;
  };
  h.SetReadSemaphoreProc = [](bool on) {
    try {
      SetReadSemaphoreProc(on);
    } catch (const EVorelError&) {
    }
  };
  h.SetLockSemaphoreProc = [](bool on) {
    try {
      SetLockSemaphoreProc(on);
      if (on) RecoverUnderWriteLock();
    } catch (const EVorelError&) {
    }
  };
  IndexSubsystemPresent = true;
}

}  // namespace vorel
