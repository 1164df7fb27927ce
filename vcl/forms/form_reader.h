#pragma once
// Creating components from a form description. Each class is registered by name with a factory
// and a property table (its own properties, then its ancestor's). The reader creates the
// components of a description in stored order, owned by the form, sets their properties in
// stored order while their loading state is on, resolves references to other components once
// all exist, and then runs each component's Loaded step.
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vcl/core/component.h"
#include "vcl/core/exception.h"
#include "vcl/forms/controls.h"
#include "vcl/forms/dfm_parser.h"
#include "vcl/forms/forms.h"

namespace vcl {

class TForm;
class FormReader;

// A description that does not fit the classes (unknown class or property, wrong value).
class EFormReadError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

// Sets one property of a component from its stored value; throws EFormReadError for a bad value.
using PropertySetter =
    std::function<void(TComponent& component, const DfmValue& value, FormReader& reader)>;
using ComponentFactory = std::function<TComponent*(TComponent* owner)>;

struct ComponentClass {
  std::string name;
  const ComponentClass* ancestor = nullptr;
  ComponentFactory create;  // empty for a class that is only an ancestor
  std::vector<std::pair<std::string, PropertySetter>> properties;

  void Add(std::string propertyName, PropertySetter setter) {
    properties.emplace_back(std::move(propertyName), std::move(setter));
  }
  // This class's property, else its ancestors'.
  const PropertySetter* FindProperty(std::string_view propertyName) const;
  bool InheritsFrom(std::string_view className) const;
};

// Registers (or replaces) a class; the returned entry stays valid for the program's life.
ComponentClass& RegisterComponentClass(std::string name, const ComponentClass* ancestor,
                                       ComponentFactory create);
// The class of that name (ignoring case), or none. The classes of this layer (TForm, TPanel,
// TButton, TDataSource, TDBGrid and their ancestors) are always registered.
const ComponentClass* FindComponentClass(std::string_view name);

// While a description is read: the root form, references resolved at the end, methods.
class FormReader {
 public:
  explicit FormReader(TForm& root) : root_(root) {}

  TForm& Root() { return root_; }
  // Calls assign with the component of that name once every component exists ("nil" gives
  // none); a name no component has is an error then.
  void ResolveReference(std::string name, std::function<void(TComponent*)> assign);
  // The root's published method of that name; an error when it has none.
  TNotifyEvent Method(const std::string& name) const;
  // The same for an event of another signature; an error when the method has another one.
  template <class Event>
  Event EventMethod(const std::string& name) const {
    if (const Event* method = root_.FindPublishedMethodOf<Event>(name)) return *method;
    throw EFormReadError("Method " + name + " not found");
  }

  void Read(const DfmObject& description);

 private:
  struct Fixup {
    std::string name;
    std::function<void(TComponent*)> assign;
    std::string context;
  };
  void ReadProperties(TComponent& component, const ComponentClass& type, const DfmObject& object);
  void ReadChildren(TWinControl* parent, const DfmObject& object);
  void ResolveFixups();

  TForm& root_;
  std::vector<Fixup> fixups_;
  std::string context_;  // "Button1.Caption" while that property is read
};

// Reads a description into its root form (see FormReader).
void ReadFormDescription(TForm& root, std::string_view description);

// Property setters for the common kinds of value. Each takes a callable set(T&, value).
bool SameIdent(std::string_view a, std::string_view b);
[[noreturn]] void InvalidPropertyValue();
int64_t IntegerValue(const DfmValue& value);
bool BooleanValue(const DfmValue& value);
const std::string& StringValue(const DfmValue& value);
const std::string& IdentifierValue(const DfmValue& value);
std::vector<std::string> StringListValue(const DfmValue& value);
TColor ColorValue(const DfmValue& value);

template <class T>
T& Target(TComponent& component) {
  if (auto* target = dynamic_cast<T*>(&component)) return *target;
  InvalidPropertyValue();
}

template <class T, class Set>
PropertySetter IntegerProperty(Set set) {
  return [set](TComponent& c, const DfmValue& v, FormReader&) {
    set(Target<T>(c), static_cast<int>(IntegerValue(v)));
  };
}
template <class T, class Set>
PropertySetter BooleanProperty(Set set) {
  return
      [set](TComponent& c, const DfmValue& v, FormReader&) { set(Target<T>(c), BooleanValue(v)); };
}
template <class T, class Set>
PropertySetter StringProperty(Set set) {
  return
      [set](TComponent& c, const DfmValue& v, FormReader&) { set(Target<T>(c), StringValue(v)); };
}
template <class T, class Set>
PropertySetter StringListProperty(Set set) {
  return [set](TComponent& c, const DfmValue& v, FormReader&) {
    set(Target<T>(c), StringListValue(v));
  };
}
template <class T, class Set>
PropertySetter ColorProperty(Set set) {
  return [set](TComponent& c, const DfmValue& v, FormReader&) { set(Target<T>(c), ColorValue(v)); };
}
// An enumeration stored by identifier: names[i] is the identifier of value i.
template <class T, class E, class Set>
PropertySetter EnumProperty(std::vector<std::string> names, Set set) {
  return [names, set](TComponent& c, const DfmValue& v, FormReader&) {
    const std::string& ident = IdentifierValue(v);
    for (size_t i = 0; i < names.size(); ++i)
      if (SameIdent(names[i], ident)) return set(Target<T>(c), static_cast<E>(i));
    InvalidPropertyValue();
  };
}
// A set stored as [a, b]: names[i] is the identifier of bit i.
template <class T, class Set>
PropertySetter SetProperty(std::vector<std::string> names, Set set) {
  return [names, set](TComponent& c, const DfmValue& v, FormReader&) {
    if (v.kind != DfmValue::Kind::Set) InvalidPropertyValue();
    unsigned bits = 0;
    for (const std::string& element : v.set) {
      size_t i = 0;
      while (i < names.size() && !SameIdent(names[i], element)) ++i;
      if (i == names.size()) InvalidPropertyValue();
      bits |= 1u << i;
    }
    set(Target<T>(c), bits);
  };
}
// A reference to another component of the form, of class R.
template <class T, class R, class Set>
PropertySetter ReferenceProperty(Set set) {
  return [set](TComponent& c, const DfmValue& v, FormReader& reader) {
    T& target = Target<T>(c);
    reader.ResolveReference(IdentifierValue(v), [&target, set](TComponent* referenced) {
      R* typed = dynamic_cast<R*>(referenced);
      if (referenced && !typed) InvalidPropertyValue();
      set(target, typed);
    });
  };
}
// An event naming a published method of the form.
template <class T, class Set>
PropertySetter EventProperty(Set set) {
  return [set](TComponent& c, const DfmValue& v, FormReader& reader) {
    set(Target<T>(c), reader.Method(IdentifierValue(v)));
  };
}

// An event of another signature naming a published method of the form.
template <class T, class Event, class Set>
PropertySetter TypedEventProperty(Set set) {
  return [set](TComponent& c, const DfmValue& v, FormReader& reader) {
    set(Target<T>(c), reader.EventMethod<Event>(IdentifierValue(v)));
  };
}

// Name, Height, Size, Color, Charset, Style and Pitch of a font the component holds, stored as
// <prefix>.Name and so on.
template <class T, class GetFont>
void AddFontProperties(ComponentClass& type, const std::string& prefix, GetFont font) {
  type.Add(prefix + ".Name",
           StringProperty<T>([font](T& c, const std::string& v) { font(c).SetName(v); }));
  type.Add(prefix + ".Height", IntegerProperty<T>([font](T& c, int v) { font(c).SetHeight(v); }));
  type.Add(prefix + ".Size", IntegerProperty<T>([font](T& c, int v) { font(c).SetSize(v); }));
  type.Add(prefix + ".Color", ColorProperty<T>([font](T& c, TColor v) { font(c).SetColor(v); }));
  type.Add(prefix + ".Charset", [font](TComponent& c, const DfmValue& v, FormReader&) {
    if (v.kind == DfmValue::Kind::Integer)
      return font(Target<T>(c)).SetCharset(static_cast<uint8_t>(v.integer));
    auto charset = IdentToCharset(IdentifierValue(v));
    if (!charset) InvalidPropertyValue();
    font(Target<T>(c)).SetCharset(*charset);
  });
  type.Add(prefix + ".Style", SetProperty<T>({"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"},
                                             [font](T& c, unsigned bits) {
                                               font(c).SetStyle(static_cast<TFontStyles>(bits));
                                             }));
  type.Add(prefix + ".Pitch",
           EnumProperty<T, TFontPitch>({"fpDefault", "fpVariable", "fpFixed"},
                                       [font](T& c, TFontPitch v) { font(c).SetPitch(v); }));
}

// Registers the properties every control stores (bounds, caption, font, colour, ...).
void AddControlProperties(ComponentClass& type);
// Left and Top of a non-visual component: its place in the form designer, kept nowhere else.
void AddDesignPosition(ComponentClass& type);

}  // namespace vcl
