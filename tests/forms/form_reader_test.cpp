// Forms created from their descriptions: components, properties in stored order, references,
// the loading state and Loaded, and the errors of a description that does not fit.
#include "vcl/forms/form_reader.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QTest>
#include <QWidget>
#include <string>
#include <vector>

#include "vcl/forms/application.h"
#include "vcl/forms/extctrls.h"
#include "vcl/forms/forms.h"
#include "vcl/forms/stdctrls.h"

// Declared outside the unnamed namespace, where the name would have internal linkage and mean a
// different object. The positions, captions and tab orders expected below are those stored in this
// text, so a change to it has to be matched in the tests.
extern const std::string_view TestFormText;

namespace {

// A non-visual component that records what the reader did to it.
class TProbe : public vcl::TComponent {
 public:
  using TComponent::TComponent;

  // One recorded call. The loading flag is a snapshot taken at the moment of the call, because the
  // component's state has moved on by the time a test looks at it.
  struct Event {
    std::string what;
    bool loading;
  };
  // Kept in call order, which is what the order test compares by index.
  std::vector<Event> events;
  int value = 0;
  vcl::TComponent* buddy = nullptr;

  // The value is dropped on purpose of the record: only the fact and the moment of the call are
  // kept.
  void SetActive(bool) { Record("Active"); }
  void SetValue(int v) {
    value = v;
    Record("Value");
  }
  void SetBuddy(vcl::TComponent* b) {
    buddy = b;
    Record("Buddy");
  }

 protected:
  // The base runs first, so the event records the state that it leaves behind. The text includes
  // value and buddy as they are now: "Loaded value=7 buddy" can only appear if both setters ran
  // earlier.
  void Loaded() override {
    TComponent::Loaded();
    Record("Loaded value=" + std::to_string(value) + (buddy ? " buddy" : ""));
  }

 private:
  void Record(std::string what) {
    events.push_back({std::move(what), ComponentState().Contains(vcl::csLoading)});
  }
};

// Makes the class known to the reader under the name used in descriptions, with a factory and one
// setter per property. It runs before each test of the fixture, so the same name is registered
// repeatedly within one process.
void RegisterProbe() {
  vcl::ComponentClass& probe = vcl::RegisterComponentClass(
      "TProbe", nullptr, [](vcl::TComponent* owner) { return new TProbe(owner); });
  probe.Add("Active", vcl::BooleanProperty<TProbe>([](TProbe& p, bool v) { p.SetActive(v); }));
  probe.Add("Value", vcl::IntegerProperty<TProbe>([](TProbe& p, int v) { p.SetValue(v); }));
  // A reference is stored as a component name, which may belong to a component further down in the
  // text. The setter therefore runs when the name is resolved, not necessarily when the property
  // is read.
  probe.Add("Buddy", vcl::ReferenceProperty<TProbe, vcl::TComponent>(
                         [](TProbe& p, vcl::TComponent* b) { p.SetBuddy(b); }));
  vcl::AddDesignPosition(probe);
}

// A form whose fields and handler are connected to the description by name. The pointers start as
// null, so a test can tell whether the reader filled them.
class TTestForm : public vcl::TForm {
 public:
  vcl::TPanel* Panel1 = nullptr;
  vcl::TButton* Button1 = nullptr;
  TProbe* Probe1 = nullptr;
  int clicks = 0;

  // Everything has to be published before LoadDescription, which looks up fields and methods by
  // these names. A description that does not fit throws out of this constructor, so no TTestForm
  // comes into being and only its bases and members are destroyed.
  TTestForm(vcl::TComponent* owner, std::string_view description) : TForm(owner) {
    PublishField("Panel1", Panel1);
    PublishField("Button1", Button1);
    PublishField("Probe1", Probe1);
    // The handler captures this, so it is valid only as long as the form lives at this address.
    PublishMethod("Button1Click", [this](vcl::TObject&) { ++clicks; });
    LoadDescription(description);
  }
};

// The application is a member and the forms are locals of the test bodies, so it exists before the
// first form and outlives the last.
class FormReader : public ::testing::Test {
 protected:
  void SetUp() override { RegisterProbe(); }
  vcl::TApplication application;
};

TEST_F(FormReader, CreatesTheComponentsWithTheirStoredProperties) {
  TTestForm form(nullptr, TestFormText);
  EXPECT_EQ(form.Name(), "TestForm");
  EXPECT_EQ(form.Caption(), "Test form");
  EXPECT_EQ(form.Widget()->windowTitle().toStdString(), "Test form");
  EXPECT_EQ(form.Left(), 120);
  EXPECT_EQ(form.Top(), 80);
  EXPECT_EQ(form.Width(), 400);
  EXPECT_EQ(form.Height(), 300);
  EXPECT_EQ(form.Color(), vcl::clWindow);
  EXPECT_FALSE(form.Visible());
  EXPECT_EQ(form.PixelsPerInch(), 96);
  EXPECT_EQ(form.TextHeight(), 13);

  // ASSERT rather than EXPECT, because the pointers are dereferenced below and a null one has to
  // end the test here.
  ASSERT_NE(form.Panel1, nullptr);
  ASSERT_NE(form.Button1, nullptr);
  ASSERT_NE(form.Probe1, nullptr);
  EXPECT_EQ(form.Panel1->Owner(), &form);
  EXPECT_EQ(form.Panel1->Parent(), &form);
  EXPECT_EQ(form.Button1->Caption(), "Press Me!");
  // Geometry is relative to the parent widget, so this checks the stored position and size at the
  // Qt level too.
  EXPECT_EQ(form.Button1->Widget()->geometry(), QRect(161, 190, 75, 25));

  // The nested button belongs to the form and sits on the panel.
  auto* inner = dynamic_cast<vcl::TButton*>(form.FindComponent("Button2"));
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->Owner(), &form);
  EXPECT_EQ(inner->Parent(), form.Panel1);
  EXPECT_EQ(inner->Widget()->parentWidget(), form.Panel1->Widget());

  // Aligned to the top of the form's client area, across its whole width.
  EXPECT_EQ(form.Panel1->Left(), 0);
  EXPECT_EQ(form.Panel1->Top(), 0);
  // Compared with the client width and not with the 400 above, which is the outer width.
  EXPECT_EQ(form.Panel1->Width(), form.ClientWidth());
  EXPECT_EQ(form.Panel1->BevelOuter(), vcl::TBevelCut::bvLowered);

  // Fonts: the panel has its own (bold), the buttons follow the form's.
  EXPECT_EQ(form.Panel1->Font().Style(), vcl::fsBold);
  EXPECT_FALSE(form.Panel1->ParentFont());
  EXPECT_TRUE(form.Button1->ParentFont());
  EXPECT_EQ(form.Button1->Font().Height(), -11);
  EXPECT_EQ(inner->Font().Style(), vcl::fsBold);  // follows its parent, the panel
}

// Expected order: Button3 at 0, Button1 at 1, Panel1 at 2.
TEST_F(FormReader, TabOrderFollowsTheStoredTabOrder) {
  TTestForm form(nullptr, TestFormText);
  auto* first = dynamic_cast<vcl::TButton*>(form.FindComponent("Button3"));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->TabOrder(), 0);
  EXPECT_EQ(form.Button1->TabOrder(), 1);
  EXPECT_EQ(form.Panel1->TabOrder(), 2);
  // Qt's focus chain runs in the same order.
  EXPECT_EQ(first->Widget()->nextInFocusChain(), form.Button1->Widget());
}

// The clicks go through the real Qt button, so the whole path is covered: widget, OnClick, the
// published name, the lambda that counts.
TEST_F(FormReader, EventPropertiesCallThePublishedMethod) {
  TTestForm form(nullptr, TestFormText);
  form.Show();
  QTest::mouseClick(form.Button1->Widget(), Qt::LeftButton);
  QTest::mouseClick(form.Button1->Widget(), Qt::LeftButton);
  EXPECT_EQ(form.clicks, 2);
}

TEST_F(FormReader, PropertiesAreSetInStoredOrderWhileLoadingAndLoadedRunsAfterAll) {
  TTestForm form(nullptr, TestFormText);
  const auto& events = form.Probe1->events;
  // Three setters and one Loaded. The exact count also catches a setter that runs twice, and the
  // ASSERT guards the indexing below.
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].what, "Active");
  EXPECT_EQ(events[1].what, "Value");
  // Probe2 comes later in the description: the reference is resolved once it exists.
  EXPECT_EQ(events[2].what, "Buddy");
  EXPECT_EQ(events[3].what, "Loaded value=7 buddy");
  // Entries 0 to 2 are the setters, the resolved reference included; csLoading is gone only for
  // entry 3.
  for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(events[i].loading) << events[i].what;
  EXPECT_FALSE(events[3].loading);
  EXPECT_EQ(form.Probe1->buddy, form.FindComponent("Probe2"));
  auto* probe2 = dynamic_cast<TProbe*>(form.FindComponent("Probe2"));
  ASSERT_NE(probe2, nullptr);
  EXPECT_EQ(probe2->buddy, &form);  // the root's own name
}

// Each body is wrapped in a root object and has to fail with the given message.
TEST_F(FormReader, DescriptionsThatDoNotFitTheClassesAreErrors) {
  struct Case {
    const char* body;
    const char* message;
  };
  // Messages may be given in part, since the check is a substring search. The unresolved reference
  // is reported without a line number, unlike the property errors, as it comes up after the
  // properties have been read.
  const Case cases[] = {
      {"object X: TNoSuchClass\nend", "Class TNoSuchClass not found on line 2"},
      {"object B: TButton\nSpin = 3\nend",
       "Error reading B.Spin on line 3: Property Spin does not exist"},
      {"object B: TButton\nWidth = 'wide'\nend",
       "Error reading B.Width on line 3: Invalid property value"},
      {"object B: TButton\nAlign = alMiddle\nend", "Invalid property value"},
      {"object B: TButton\nFont.Style = [fsShadow]\nend", "Invalid property value"},
      {"object B: TButton\nVisible = 1\nend", "Invalid property value"},
      {"object B: TButton\nOnClick = NoSuchMethod\nend", "Method NoSuchMethod not found"},
      {"object P: TProbe\nBuddy = Nobody\nend",
       "Error reading P.Buddy: Component Nobody not found"},
      {"object Button1: TProbe\nend", "Field TestForm.Button1 is not of class TProbe"},
      {"object B: TButton\nend\nobject B: TButton\nend", "A component named B already exists"},
  };
  for (const Case& c : cases) {
    const std::string text = std::string("object TestForm: TTestForm\n") + c.body + "\nend\n";
    try {
      TTestForm form(nullptr, text);
      // Reached only if the constructor did not throw. The failure is not fatal, so the remaining
      // cases still run.
      ADD_FAILURE() << "no error for: " << c.body;
    } catch (const vcl::Exception& error) {
      EXPECT_NE(error.Message().find(c.message), std::string::npos)
          << c.body << " gave: " << error.Message();
    }
  }
}

// The two components are described without a single property, so the values checked here come from
// the classes themselves.
TEST_F(FormReader, UnstoredPropertiesKeepTheClassDefaults) {
  TTestForm form(nullptr,
                 "object TestForm: TTestForm\n object B: TButton\n end\n"
                 " object P: TPanel\n end\nend\n");
  auto* button = dynamic_cast<vcl::TButton*>(form.FindComponent("B"));
  auto* panel = dynamic_cast<vcl::TPanel*>(form.FindComponent("P"));
  ASSERT_TRUE(button && panel);
  EXPECT_EQ(button->Width(), 75);
  EXPECT_EQ(button->Height(), 25);
  EXPECT_TRUE(button->TabStop());
  EXPECT_EQ(panel->Width(), 185);
  EXPECT_EQ(panel->Height(), 41);
  EXPECT_EQ(panel->BevelOuter(), vcl::TBevelCut::bvRaised);
  EXPECT_EQ(panel->BevelInner(), vcl::TBevelCut::bvNone);
  EXPECT_EQ(panel->BevelWidth(), 1);
  EXPECT_EQ(panel->Alignment(), vcl::taCenter);
  EXPECT_EQ(form.BorderStyle(), vcl::TFormBorderStyle::bsSizeable);
  EXPECT_EQ(form.Font().Name(), "MS Sans Serif");
  EXPECT_EQ(form.Font().Height(), -11);
  EXPECT_EQ(form.Font().Color(), vcl::clWindowText);
}

}  // namespace
