// The progress window of index builds: a TVrProgress100 that loses one mark per step.
#include "components/ui/component_classes.h"
#include "components/ui/vrmsg.h"
#include "components/uvrfds.h"

namespace vorel {

namespace {

class ProgressWindow : public TIndexProgress {
 public:
  explicit ProgressWindow(const std::string& caption) : window_(nullptr, caption) {}
  void Step() override { window_.Step(); }

 private:
  TVrProgress100 window_;
};

void StartTableComponent() {
  RegisterVrDbfClass();
  IndexProgressWindow = [](const std::string& caption) -> std::unique_ptr<TIndexProgress> {
    return std::make_unique<ProgressWindow>(caption);
  };
}

void StopTableComponent() {
  IndexProgressWindow = nullptr;
}

}  // namespace

constexpr Unit TableComponentUnit = {TableComponentUnitRank, StartTableComponent,
                                     StopTableComponent};

}  // namespace vorel
