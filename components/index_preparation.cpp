// TVrFileDataSet's production index after an open: built, verified against IndexList or opened,
// as CreateIndex says and other users allow.
#include <optional>
#include <string>
#include <vector>

#include "components/uvrfds.h"
#include "indexes/vrndx.h"
#include "platform/errors.h"
#include "platform/file.h"
#include "runtime/error_codes.h"
#include "runtime/vrcommon.h"
#include "runtime/vrutils.h"
#include "vcl/core/exception.h"

namespace vorel {

namespace {

constexpr size_t MaxTagText = 220;

// The tag lines in the index file equal IndexList's, letter case aside.
bool SameTagLines(const vcl::TStrings& fromFile, const vcl::TStrings& wanted) {
  if (fromFile.Count() != wanted.Count()) return false;
  for (int i = 0; i < wanted.Count(); ++i)
    if (AnsiUpper(fromFile[i]) != AnsiUpper(wanted[i])) return false;
  return true;
}

void RefuseLine(uint16_t code, int lineNumber, const std::string& line) {
  SetError(code, "IndexList line " + std::to_string(lineNumber) + ": " + line + " [MakeTagList]");
}

// IndexList's tags, two lines each: "NAME,T|F,T|F,key" and the FOR text (an unpaired last tag
// line has none); nothing after a refused line, which has been reported.
std::optional<std::vector<TagDefinition>> ParseIndexList(const vcl::TStrings& lines) {
  const int tagCount = (lines.Count() + 1) / 2;
  std::vector<TagDefinition> definitions;
  for (int t = 0; t < tagCount; ++t) {
    const std::string& line = lines[2 * t];
    const size_t comma = line.find(',');
    // Name, descending flag, unique flag and a key of at least one character.
    if (comma == std::string::npos || line.size() < comma + 6) {
      RefuseLine(ErrorCode::InvalidParameter, 2 * t + 1, line);
      return std::nullopt;
    }
    TagDefinition def;
    def.name = line.substr(0, comma);  // a name too long for the index is the engine's to refuse
    def.descending = line[comma + 1] == 'T';
    def.unique = line[comma + 3] == 'T';
    def.keyExpression = line.substr(comma + 5);
    if (2 * t + 1 < lines.Count()) def.forCondition = lines[2 * t + 1];
    if (def.keyExpression.size() > MaxTagText || def.forCondition.size() > MaxTagText) {
      const int lineNumber = def.keyExpression.size() > MaxTagText ? 2 * t + 1 : 2 * t + 2;
      RefuseLine(ErrorCode::KeyExpressionTooLong, lineNumber, lines[lineNumber - 1]);
      return std::nullopt;
    }
    definitions.push_back(std::move(def));
  }
  return definitions;
}

// Builds the index file, with the progress window when one is wanted and installed.
bool BuildIndex(const std::vector<TagDefinition>& definitions, const std::string& name,
                bool showProgress) {
  std::unique_ptr<TIndexProgress> window;
  if (showProgress && IndexProgressWindow) window = IndexProgressWindow("Indexing " + name + "...");
  if (window) SetIndexProgress([&window] { window->Step(); }, IndexProgressSteps);
  bool built = false;
  vcl::TryFinally([&] { built = MakeIndex(definitions, name); },
                  [&] {
                    SetIndexProgress(nullptr, 0);
                    window.reset();
                  });
  return built;
}

}  // namespace

std::vector<uint8_t> TVrFileDataSet::MakeTagList() {
  const std::optional<std::vector<TagDefinition>> definitions = ParseIndexList(*indexList_);
  if (!definitions) return {};
  // A blank record ends the list.
  std::vector<uint8_t> tags((definitions->size() + 1) * TagDefinitionSize, 0);
  for (size_t t = 0; t < definitions->size(); ++t)
    EncodeTagDefinition((*definitions)[t], tags.data() + t * TagDefinitionSize);
  return tags;
}

bool TVrFileDataSet::OtherUsersActive() {
  const std::string name = SemaphoreFileName();
  // Only a program that has the file open uses the table, whatever the file's date: one left by
  // a program that is gone goes. EraseFiles opens exclusively first, so a file another program
  // holds open stays.
  EraseFiles(name);
  return platform::FileExists(name);
}

bool TVrFileDataSet::PrepareIndex() {
  if (Designing()) return true;
  TCreateIndexType mode = createIndex_;
  if (indexList_->Count() >= 2) {
    SetProductionIndexFlag(true);
  } else if (HasProductionIndex()) {
    mode = ciNever;
  } else {
    return true;
  }
  const std::string name = ForceExtension(DbfFileName(), "MDX");
  if (mode == ciNever) {
    SetIndexTo(name);
    return true;
  }
  {
    QuietErrors quiet;
    if (platform::FileExists(name)) {
      if ((mode == ciAlways || mode == ciVerifyHeader) && OtherUsersActive()) mode = ciNotFound;
      LastError = 0;
    } else {
      mode = ciAlways;
    }
    if (mode == ciVerifyHeader) {
      vcl::TStringList fromFile;
      ReadTagList(fromFile, name);
      mode = SameTagLines(fromFile, *indexList_) ? ciNotFound : ciAlways;
    }
    if (mode == ciNotFound) {
      // A refused open that left no code behind counts as a damaged file too.
      const bool opened = SetIndexTo(name);
      if ((!opened && LastError == 0) || LastError == platform::DosError::FileNotFound ||
          LastError == ErrorCode::CorruptedIndexFile ||
          LastError == ErrorCode::IndexVersionMismatch) {
        mode = ciAlways;
        LastError = 0;
      }
    }
  }
  if (mode != ciAlways) return true;

  const std::optional<std::vector<TagDefinition>> definitions = ParseIndexList(*indexList_);
  if (!definitions) return true;  // refused; the engine reported why
  bool canMake = true;
  if (OnBeforeMakeIndex) OnBeforeMakeIndex(name, canMake);
  if (!canMake) {
    SetProductionIndexFlag(false);
    return true;
  }
  const bool built = BuildIndex(*definitions, name, ShowProgress());
  if (OnAfterMakeIndex) OnAfterMakeIndex(name);
  // The build keeps going past a tag it could not add and catches the exception that reported
  // it: raise the recorded error again so that a failed build never passes for a good one.
  if (!built && LastError != 0 && RaiseOnError && HandleErrorsAtOnce && !ErrorProc) HandleError();
  if (LastError == 0) SetIndexTo(name);
  return true;
}

}  // namespace vorel
