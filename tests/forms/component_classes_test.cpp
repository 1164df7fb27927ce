// The table component's entry for the form reader, registered by its unit's start-up.
#include "components/ui/component_classes.h"

#include <gtest/gtest.h>

#include <memory>

#include "components/uvrfds.h"
#include "vcl/forms/form_reader.h"

namespace vorel {
namespace {

TEST(ComponentClassesTest, TheFormReaderKnowsTheTableComponent) {
  EngineScope engine;
  const vcl::ComponentClass* type = vcl::FindComponentClass("TVrDbf");
  ASSERT_NE(type, nullptr);
  for (const char* property :
       {"Active", "DbfFields.Strings", "DbfFileName", "HideDeletedRecs", "TableLanguage",
        "ReadOnly", "CreateIndex", "Exclusive", "CreateIfNotFound", "AutoFixRecCount",
        "ShowProgress", "IndexList.Strings", "AfterScroll", "Left", "Top"})
    EXPECT_NE(type->FindProperty(property), nullptr) << property;
  std::unique_ptr<vcl::TComponent> made(type->create(nullptr));
  EXPECT_NE(dynamic_cast<TVrDbf*>(made.get()), nullptr);
}

}  // namespace
}  // namespace vorel
