#pragma once
// The window shown while a production index is built tag by tag: the tag being built, the share
// of the whole build done in percent, and a bar that only grows. It counts the index layer's
// progress calls, a fixed number per tag.
#include <cstdint>
#include <string>
#include <vector>

#include "vcl/forms/extctrls.h"
#include "vcl/forms/forms.h"

namespace vorel {

class TIndexBuildWindow : public vcl::TForm {
 public:
  static constexpr int BarWidth = 300;

  TIndexBuildWindow(vcl::TComponent* owner, const std::string& caption,
                    std::vector<std::string> tagNames, uint32_t stepsPerTag);

  // One progress call of the index layer.
  void Step();

  int Percent() const;
  // "Tag TITLE (1 of 3): 42%"
  std::string Text() const;
  // Width of the filled part of the bar.
  int BarFilled() const;

 private:
  void ShowProgress();

  std::vector<std::string> tagNames_;
  uint32_t stepsPerTag_;
  uint64_t steps_ = 0;
  vcl::TPanel* text_ = nullptr;
  vcl::TPanel* bar_ = nullptr;
  vcl::TPanel* filled_ = nullptr;
};

}  // namespace vorel
