// Opening, creating and closing tables: each Table is one work area of its thread.
#include <algorithm>

#include "api/api_internal.h"
#include "indexes/vrndx.h"
#include "platform/codepage.h"
#include "platform/file.h"
#include "platform/language_drivers.h"
#include "tables/plugin.h"

namespace vorel {

namespace {

constexpr size_t LanguageDriverOffset = 29;

// From the last selectable slot down: a program that also uses the command set starts at 1.
uint8_t FreeSlot() {
  for (uint8_t slot = SelectableAreas; slot >= 1; --slot)
    if (WorkAreaAt(slot) == nullptr) return slot;
  return 0;
}

// The file's name as alias, unless another work area has it already.
std::string AliasFor(std::string_view path, uint8_t slot) {
  std::string alias = platform::AnsiUpperString(BaseName(path)).substr(0, MaxAliasLength);
  if (alias.empty() || WorkAreaByAlias(alias, slot) != nullptr)
    alias = "TABLE" + std::to_string(slot);
  return alias;
}

uint16_t CodePageOf(const WorkArea& wa, const OpenOptions& options) {
  if (options.codePage != 0) return options.codePage;
  const uint16_t named =
      platform::CodePageOfLanguageDriver(wa.file.header.bytes[LanguageDriverOffset]);
  return named != 0 ? named : platform::OemCodePage();
}

// The production index beside the table, when there is one; 0 or the engine's code.
uint16_t OpenProductionIndex(detail::TableState& state) {
  const WorkArea& wa = state.Area();
  if (!platform::FileExists(ForceExtension(wa.file.path, "MDX"))) return 0;
  if (!SetIndexTo("")) return LastError != 0 ? LastError : ErrorCode::IndexFileNotOpen;
  Set_Order_To(0);
  state.hasIndex = true;
  return LastError;
}

Result<void> OpenIn(detail::TableState& state, std::string_view path) {
  state.slot = FreeSlot();
  if (state.slot == 0)
    return detail::MakeError(ErrorCode::InvalidOperation,
                             "this thread has no free work area for " + std::string(path));
  OpenRequest request;
  request.path = std::string(path);
  request.alias = AliasFor(path, state.slot);
  request.exclusive = state.options.exclusive;
  if (state.options.readOnly) request.openMode = state.options.exclusive ? 0x10 : 0x40;
  request.oemTranslation = false;  // the bytes as stored; the API decodes the table's own page
  VOREL_RETURN_IF_FAILED(OpenWorkArea(state.slot, request));
  state.open = true;
  state.area = WorkAreaAt(state.slot);
  CurrentArea = state.slot;
  WorkArea& wa = state.Area();
  state.path = wa.file.path;
  auto shape = std::make_shared<detail::TableShape>();
  shape->fields = wa.file.fields;
  const uint16_t page = CodePageOf(wa, state.options);
  shape->page = platform::PageText::Of(page);
  shape->PackNames();
  state.shape = std::move(shape);
  if (state.shape->page == nullptr)
    return detail::MakeError(ErrorCode::InvalidParameter,
                             "code page " + std::to_string(page) + " is not known");
  VOREL_RETURN_IF_FAILED(OpenProductionIndex(state));
  return {};
}

void CloseIn(detail::TableState& state) {
  if (!state.open) return;
  state.open = false;
  if (WorkAreaAt(state.slot) == state.area) CloseAreaAt(state.slot);
}

uint8_t MemoTypeOf(MemoKind kind) {
  switch (kind) {
    case MemoKind::DBase3:
      return 0x83;
    case MemoKind::FoxPro:
      return 0xF5;
    default:
      return 0x8B;
  }
}

Result<std::vector<FieldInfo>> Definitions(const std::vector<FieldDef>& fields) {
  std::vector<FieldInfo> definitions;
  for (const FieldDef& def : fields) {
    FieldInfo info;
    info.name = platform::AnsiUpperString(def.name);
    info.type = platform::AnsiUpperChar(def.type);
    info.length = def.length;
    info.decimals = def.decimals;
    if (info.length == 0) info.length = info.type == 'D' ? 8 : info.type == 'L' ? 1 : 10;
    definitions.push_back(std::move(info));
  }
  return definitions;
}

// Writes the language-driver byte of page into the new table's header; 0 or the engine's code.
uint16_t MarkCodePage(std::string_view path, uint16_t page) {
  const uint8_t driver = platform::LanguageDriverOfCodePage(page);
  if (driver == 0) return 0;
  const uint8_t slot = FreeSlot();
  OpenRequest request;
  request.path = std::string(path);
  request.alias = AliasFor(path, slot);
  request.exclusive = true;
  if (const uint16_t code = OpenWorkArea(slot, request)) return code;
  WorkArea& wa = *WorkAreaAt(slot);
  wa.file.header.bytes[LanguageDriverOffset] = driver;
  WriteDbfHeader(wa.file);
  const uint16_t code = LastError;
  CloseAreaAt(slot);
  return code != 0 ? code : LastError;
}

}  // namespace

Result<Table> Table::open(std::string_view path, const OpenOptions& options) {
  detail::HoldEngine();
  auto state = std::make_shared<detail::TableState>();
  state->owner = std::this_thread::get_id();
  state->options = options;
  state->path = std::string(path);
  Result<void> opened = detail::Attempt<Result<void>>(state.get(), [&] {
    Result<void> result = OpenIn(*state, path);
    if (!result) CloseIn(*state);
    return result;
  });
  if (!opened) {
    detail::ReleaseEngine();
    return opened.error();
  }
  return Table(std::move(state));
}

Result<Table> Table::create(std::string_view path, const std::vector<FieldDef>& fields,
                            const OpenOptions& options) {
  detail::HoldEngine();
  Result<void> created = detail::Attempt<Result<void>>(nullptr, [&]() -> Result<void> {
    Result<std::vector<FieldInfo>> definitions = Definitions(fields);
    if (!definitions) return definitions.error();
    const uint8_t memoType = DefaultMemoType;
    DefaultMemoType = MemoTypeOf(options.memo);
    DbfFile work;
    CreateDbf(work, path, *definitions);
    DefaultMemoType = memoType;
    VOREL_RETURN_IF_FAILED(LastError);
    if (options.codePage != 0) VOREL_RETURN_IF_FAILED(MarkCodePage(path, options.codePage));
    return {};
  });
  if (!created) {
    detail::ReleaseEngine();
    return created.error();
  }
  Result<Table> opened = open(path, options);  // holds the engine itself
  detail::ReleaseEngine();
  return opened;
}

Table::Table(Table&& other) noexcept = default;

Table& Table::operator=(Table&& other) noexcept {
  if (this != &other) {
    (void)close();
    state_ = std::move(other.state_);
  }
  return *this;
}

Table::~Table() {
  (void)close();
}

Result<void> Table::close() {
  if (!state_ || !state_->open) return {};
  if (state_->owner == std::this_thread::get_id() && WorkAreaAt(state_->slot) != state_->area) {
    // Closed already by the command set (or the program's engine scope ended).
    state_->open = false;
    detail::ReleaseEngine();
    return {};
  }
  Result<void> closed =
      detail::Guarded<Result<void>>(state_, [](detail::TableState& state) -> Result<void> {
        CloseIn(state);
        VOREL_RETURN_IF_FAILED(LastError);
        return {};
      });
  if (!state_->open) detail::ReleaseEngine();
  return closed;
}

bool Table::isOpen() const {
  return state_ && state_->open;
}

std::string Table::path() const {
  return state_ ? state_->path : std::string();
}

uint16_t Table::codePage() const {
  return state_ && state_->shape && state_->shape->page ? state_->shape->page->Page() : 0;
}

std::vector<FieldDef> Table::fields() const {
  std::vector<FieldDef> defs;
  if (state_ && state_->shape)
    for (size_t i = 0; i < state_->shape->fields.size(); ++i) {
      const FieldInfo& field = state_->shape->fields[i];
      defs.push_back({state_->shape->names[i], field.type, field.length, field.decimals});
    }
  return defs;
}

Result<int32_t> Table::count() {
  return detail::Guarded<Result<int32_t>>(
      state_, [](detail::TableState& state) { return Result<int32_t>(RecCountIn(state.Area())); });
}

}  // namespace vorel
