/*
 * Builds a form's components from a parsed description, using a program-wide registry of classes
 * that fills itself on first use. Read sets the root's properties, then walks the children depth
 * first, creating each one and running its stored values through the setters found in the class
 * tables. References to other components are queued on the way and assigned after the walk, before
 * loading ends. The reader's context_ names the property in hand, so that errors, including late
 * ones from the queue, can say where they arose.
 */
#include "vcl/forms/form_reader.h"

#include <deque>
#include <memory>

#include "vcl/core/sysutils.h"
#include "vcl/forms/forms.h"

namespace vcl {

void RegisterStandardClasses();  // form_classes.cpp

namespace {

std::deque<ComponentClass>& Registry() {
  static std::deque<ComponentClass> registry;  // a deque keeps entries where they are
  return registry;
}

ComponentClass* FindRegistered(std::string_view name) {
  for (ComponentClass& type : Registry())
    if (SameText(type.name, name)) return &type;
  return nullptr;
}

// The flag is set before the call because registering comes back here through
// RegisterComponentClass and FindComponentClass; set afterwards, it would let the calls recurse
// without end.
void EnsureStandardClasses() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  RegisterStandardClasses();
}

}  // namespace

// The nearest table wins, so a class can replace an ancestor's property by adding one of the same
// name. Within one table the first entry wins. The result points into the properties vector and
// does not outlast a later Add to that table.
const PropertySetter* ComponentClass::FindProperty(std::string_view propertyName) const {
  for (const ComponentClass* type = this; type; type = type->ancestor)
    for (const auto& [name, setter] : type->properties)
      if (SameText(name, propertyName)) return &setter;
  return nullptr;
}

// A class counts as inheriting from itself, so "TForm" passes the test in Read.
bool ComponentClass::InheritsFrom(std::string_view className) const {
  for (const ComponentClass* type = this; type; type = type->ancestor)
    if (SameText(type->name, className)) return true;
  return false;
}

ComponentClass& RegisterComponentClass(std::string name, const ComponentClass* ancestor,
                                       ComponentFactory create) {
  // The standard classes go in first; otherwise their later registration would overwrite a
  // caller's replacement for one of them.
  EnsureStandardClasses();
  ComponentClass* type = FindRegistered(name);
  // An existing entry is reused in place, so descendants that point to it as their ancestor see
  // the replacement. Its old properties are cleared, and the caller has to add the full table
  // again.
  if (!type) type = &Registry().emplace_back();
  type->name = std::move(name);
  type->ancestor = ancestor;
  type->create = std::move(create);
  type->properties.clear();
  return *type;
}

const ComponentClass* FindComponentClass(std::string_view name) {
  EnsureStandardClasses();
  return FindRegistered(name);
}

bool SameIdent(std::string_view a, std::string_view b) {
  return SameText(a, b);
}

void InvalidPropertyValue() {
  throw EFormReadError("Invalid property value");
}

int64_t IntegerValue(const DfmValue& value) {
  if (value.kind != DfmValue::Kind::Integer) InvalidPropertyValue();
  return value.integer;
}

bool BooleanValue(const DfmValue& value) {
  if (value.IsIdentifier("True")) return true;
  if (value.IsIdentifier("False")) return false;
  InvalidPropertyValue();
}

const std::string& StringValue(const DfmValue& value) {
  if (value.kind != DfmValue::Kind::String) InvalidPropertyValue();
  return value.text;
}

const std::string& IdentifierValue(const DfmValue& value) {
  if (value.kind != DfmValue::Kind::Identifier) InvalidPropertyValue();
  return value.text;
}

// An empty list gives an empty vector; a single item that is not a string rejects the whole list.
std::vector<std::string> StringListValue(const DfmValue& value) {
  if (value.kind != DfmValue::Kind::List) InvalidPropertyValue();
  std::vector<std::string> lines;
  for (const DfmValue& item : value.items) lines.push_back(StringValue(item));
  return lines;
}

TColor ColorValue(const DfmValue& value) {
  if (value.kind == DfmValue::Kind::Integer) return static_cast<TColor>(value.integer);
  if (auto color = IdentToColor(IdentifierValue(value))) return *color;
  InvalidPropertyValue();
}

// The context is copied now because context_ will name the last property read by the time the
// queue is worked off.
void FormReader::ResolveReference(std::string name, std::function<void(TComponent*)> assign) {
  fixups_.push_back({std::move(name), std::move(assign), context_});
}

TNotifyEvent FormReader::Method(const std::string& name) const {
  const TNotifyEvent* method = root_.FindPublishedMethod(name);
  if (!method) throw EFormReadError("Method " + name + " not found");
  return *method;
}

void FormReader::Read(const DfmObject& description) {
  const ComponentClass* type = FindComponentClass(description.className);
  // A form's own class, such as TForm1, need not be registered: an unknown class, or one not
  // derived from TForm, is read with TForm's table.
  if (!type || !type->InheritsFrom("TForm")) type = FindComponentClass("TForm");
  if (!description.name.empty()) root_.SetName(description.name);
  root_.BeginLoading();
  ReadProperties(root_, *type, description);
  ReadChildren(&root_, description);
  ResolveFixups();
  // Every property is in place: now each component may act on them (a dataset opens here).
  root_.EndLoading();
}

void FormReader::ReadProperties(TComponent& component, const ComponentClass& type,
                                const DfmObject& object) {
  for (const DfmProperty& property : object.properties) {
    // Set before the setter runs, since ResolveReference copies it. An unnamed component is shown
    // by its class, as in "TButton.Caption".
    context_ = (component.Name().empty() ? type.name : component.Name()) + "." + property.name;
    try {
      const PropertySetter* setter = type.FindProperty(property.name);
      if (!setter) throw EFormReadError("Property " + property.name + " does not exist");
      (*setter)(component, property.value, *this);
    } catch (const EFormReadError& error) {
      throw EFormReadError("Error reading " + context_ + " on line " +
                           std::to_string(property.line) + ": " + error.Message());
    }
  }
}

void FormReader::ReadChildren(TWinControl* parent, const DfmObject& object) {
  for (const DfmObject& child : object.children) {
    const ComponentClass* type = FindComponentClass(child.className);
    if (!type || !type->create)
      throw EFormReadError("Class " + child.className + " not found on line " +
                           std::to_string(child.line));
    // The root owns components at every depth, whatever their visual parent, so ResolveFixups can
    // search for them all through the root.
    TComponent* component = type->create(&root_);
    component->BeginLoading();
    if (!child.name.empty()) component->SetName(child.name);
    if (!root_.AssignPublishedField(child.name, component))
      throw EFormReadError("Field " + root_.Name() + "." + child.name + " is not of class " +
                           child.className);
    // The parent is set before the properties are read, so setters already find the control in
    // place. A component that is not a control gets no parent.
    if (auto* control = dynamic_cast<TControl*>(component); control && parent)
      control->SetParent(parent);
    ReadProperties(*component, *type, child);
    // Children of something that cannot hold controls go to the nearest enclosing windowed control
    // instead.
    auto* container = dynamic_cast<TWinControl*>(component);
    ReadChildren(container ? container : parent, child);
  }
}

void FormReader::ResolveFixups() {
  for (const Fixup& fixup : fixups_) {
    TComponent* component = nullptr;
    // The root can be referred to by its own name; "nil" leaves component null, and assign is
    // still called with it.
    if (SameText(fixup.name, root_.Name())) {
      component = &root_;
    } else if (!SameText(fixup.name, "nil")) {
      component = root_.FindComponent(fixup.name);
      if (!component)
        throw EFormReadError("Error reading " + fixup.context + ": Component " + fixup.name +
                             " not found");
    }
    try {
      // A component of the wrong class is refused inside assign, which knows only that the value
      // is invalid; the handler adds the saved context.
      fixup.assign(component);
    } catch (const EFormReadError& error) {
      throw EFormReadError("Error reading " + fixup.context + ": " + error.Message());
    }
  }
  fixups_.clear();
}

void ReadFormDescription(TForm& root, std::string_view description) {
  // The text is parsed completely before the form is touched, so a malformed description throws
  // with the root unchanged.
  const DfmObject tree = ParseFormDescription(description);
  FormReader(root).Read(tree);
}

}  // namespace vcl
