// MakeIndex: the new index built beside the old one, tag failures kept, the file put in place.
#include "indexes/build_tags.h"
#include "platform/names.h"
#include "platform/system.h"
#include "runtime/vrutils.h"

namespace vorel {

namespace {

// The failure of a tag, kept while the others are built: the first, unless a later one stopped
// the build.
class KeptFailure {
 public:
  void Keep(bool stopsTheBuild) {
    if (LastError == 0 || (code_ != 0 && !stopsTheBuild)) return;
    code_ = LastError;
    message_ = LastErrorMsg;
  }
  bool Kept() const { return code_ != 0; }
  // The kept failure becomes the answer. A raised error would have been caught to build the
  // other tags, so in that mode it stays in LastError for the caller to raise; an error procedure
  // or the halt take it now, as they would have at once.
  void Report() const {
    if (code_ == 0) return;
    LastError = PendingError = code_;
    LastErrorMsg = message_;
    if (HandleErrorsAtOnce && (ErrorProc || !RaiseOnError)) HandleError();
  }

 private:
  uint16_t code_ = 0;
  std::string message_;
};

bool IsFileFailure(uint16_t code);

// The definitions' tags checked and compiled, up to the first empty name or the first failure
// that stops the build; each failure is kept with its definition, not handled yet.
std::vector<TagBuild> PrepareTags(const IndexState& index,
                                  const std::vector<TagDefinition>& definitions) {
  std::vector<TagBuild> builds;
  for (const TagDefinition& def : definitions) {
    if (TrimBoth(def.name).empty()) break;
    TagBuild& build = builds.emplace_back();
    try {
      build.tag = PrepareTag(index, def, builds);
    } catch (const EVorelError&) {
      build.FailWithLastError();
      if (IsFileFailure(build.failure)) break;
    }
  }
  return builds;
}

// The table's header says whether its production index has tags: other programs (and the next
// open) look for the index file only when it does.
void MarkProductionIndex(WorkArea& wa, const std::string& path, int tags) {
  if (platform::ResolvePath(path) != platform::ResolvePath(IndexFileName(wa, ""))) return;
  SetProductionIndexFlagIn(wa, tags > 0);
}

// A new index is built beside the old one and put in its place once the file is complete, so a
// build that the file system stops half-way (a full disk, a failed write) leaves the index that was
// there, its tag definitions included. A tag refused for itself (a key that does not compile, a
// 48th tag) does not stop the others, and the file with them replaces the old one as before.
bool IsFileFailure(uint16_t code) {
  return (code >= 1 && code < 200) || code == ErrorCode::InsufficientDiskSpace ||
         code == ErrorCode::DiskFull;
}

std::string BuildingName(const std::string& path) {
  return path + "~";
}

// Puts the built file in the old one's place, durably (the folder entry too); the platform code.
uint16_t ReplaceIndexFile(const std::string& building, const std::string& path) {
  // The old index's journal must never be rolled back onto the new one.
  RemoveJournal(path);
  if (platform::FileExists(path))
    if (const uint16_t code = platform::DeleteFile(path)) return code;
  if (const uint16_t code = platform::RenameFile(building, path)) return code;
  return platform::SyncFolderOf(path);
}

// Removes what a failed build left, keeping the failure that stopped it in LastError.
void DiscardBuilding(const std::string& building) {
  const SavedError failure;
  if (platform::FileExists(building)) platform::DeleteFile(building);
  failure.Restore();
}

}  // namespace

bool MakeIndex(const std::vector<TagDefinition>& definitions, std::string_view name) {
  LastError = 0;
  if (CheckInUse("MakeIndex")) return false;
  WorkArea& wa = *CurrentWorkArea();
  const std::string path = IndexFileName(wa, name);
  if (!CommitBeforeClosing(wa)) return false;
  CloseIndex();
  bool reopenShared = false;
  // Held while the new index is built: no other program opens the old one meanwhile.
  platform::PlatformFile guard;
  const platform::OpenMode alone{platform::Access::Read, platform::Share::DenyAll};
  if (platform::FileExists(path)) {
    // Another program using the index keeps it; then the table must be ours alone.
    const uint16_t code = guard.Open(path, alone);
    if (code == platform::DosError::AccessDenied || code == platform::DosError::SharingViolation) {
      if (wa.exclusive || ReopenTable(true) != 0) {
        SetError(ErrorCode::ExclusiveUseRequired, wa.file.path + " MakeIndex(" + path + ")");
        return false;
      }
      reopenShared = true;
      if (const uint16_t again = guard.Open(path, alone)) {
        ReopenTable(false);
        SetError(again, wa.file.path + " MakeIndex(" + path + ")");
        return false;
      }
    } else if (code != 0) {
      SetError(code, wa.file.path + " MakeIndex(" + path + ")");
      return false;
    }
  }
  IndexState index;
  index.area = CurrentArea;
  index.ownsSemaphore = false;
  index.path = BuildingName(path);
  bool all = true;
  bool fileComplete = true;
  KeptFailure tagFailure;
  if (const uint16_t code = CreateMdxHeader(index, wa)) {
    SetError(code, "Cannot create: " + index.path + " [MakeIndex]");
    all = fileComplete = false;
  } else {
    {
      // Failures are kept with their tags and reported once the file is settled.
      const QuietErrors quiet;
      std::vector<TagBuild> builds = PrepareTags(index, definitions);
      BuildTags(index, builds);
      // The tags entered in definition order; the first failure that stops the build ends it.
      for (TagBuild& build : builds) {
        if (build.Built()) {
          try {
            EnterTag(index, build);
            continue;
          } catch (const EVorelError&) {
            build.FailWithLastError();
          }
        }
        all = false;
        LastError = build.failure;
        LastErrorMsg = build.message;
        const bool fileFailure = IsFileFailure(LastError);
        tagFailure.Keep(fileFailure);
        if (fileFailure) {
          fileComplete = false;
          break;
        }
      }
    }
    LastError = 0;
    try {
      WriteHeader(index);
    } catch (const EVorelError&) {
      all = fileComplete = false;
    }
  }
  // On the disk before its name replaces the old index's.
  if (const uint16_t code = fileComplete ? index.file.Flush() : 0; code != 0) {
    if (LastError == 0) SetError(code, "File:  " + index.path + " [MakeIndex]");
    all = fileComplete = false;
  }
  if (const uint16_t code = index.file.Close(); code != 0) {
    if (LastError == 0) SetError(code, "File:  " + index.path + " [MakeIndex]");
    all = fileComplete = false;
  }
  guard.Close();
  if (fileComplete) {
    if (const uint16_t code = ReplaceIndexFile(index.path, path)) {
      SetError(code, "Cannot replace: " + path + " [MakeIndex]");
      all = fileComplete = false;
    }
  }
  if (!fileComplete) DiscardBuilding(index.path);
  if (reopenShared && ReopenTable(false) != 0 && LastError == 0 && !tagFailure.Kept()) {
    SetError(ErrorCode::ExclusiveUseRequired,
             "Cannot_Reopen_Database_Sharable MakeIndex(" + path + ")");
    return false;
  }
  if (fileComplete) MarkProductionIndex(wa, path, mdx::TagCount(index.header));
  // A tag's failure waited for the other tags and the clean-up.
  if (LastError == 0) tagFailure.Report();
  return all && LastError == 0;
}

}  // namespace vorel
