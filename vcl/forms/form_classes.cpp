// The property tables of this layer's classes, as their descriptions store them.
#include "vcl/forms/extctrls.h"
#include "vcl/forms/form_reader.h"
#include "vcl/forms/forms.h"
#include "vcl/forms/stdctrls.h"

namespace vcl {

void RegisterDataClasses();  // data_classes.cpp

namespace {

// Neither class gets a factory, so a child of these classes in a description is refused; they only
// lend their tables to descendants. The first reference is still good after the second
// registration because registry entries do not move, which lets &control serve as the ancestor.
void RegisterControl() {
  ComponentClass& control = RegisterComponentClass("TControl", nullptr, nullptr);
  AddControlProperties(control);
  ComponentClass& windowed = RegisterComponentClass("TWinControl", &control, nullptr);
  windowed.Add("TabOrder",
               IntegerProperty<TWinControl>([](TWinControl& c, int v) { c.SetTabOrder(v); }));
  windowed.Add("TabStop",
               BooleanProperty<TWinControl>([](TWinControl& c, bool v) { c.SetTabStop(v); }));
}

// TWinControl has to be in the registry by now: with a null ancestor the property search would end
// at this table, and Left or Caption would be reported as not existing. The lookup re-enters
// EnsureStandardClasses, which returns at once because its flag is already set.
void RegisterForm() {
  ComponentClass& form = RegisterComponentClass("TForm", FindComponentClass("TWinControl"),
                                                [](TComponent* owner) { return new TForm(owner); });
  // A stored ClientWidth = 400 must be of the integer kind; it is narrowed to int and handed to
  // the lambda together with the component cast to TForm.
  form.Add("ClientWidth", IntegerProperty<TForm>([](TForm& c, int v) { c.SetClientWidth(v); }));
  form.Add("ClientHeight", IntegerProperty<TForm>([](TForm& c, int v) { c.SetClientHeight(v); }));
  // The index of a name in the list is cast straight to the enumeration, so the list must follow
  // the enumeration's order: bsDialog, at index 3, is passed on as value 3.
  form.Add("BorderStyle",
           EnumProperty<TForm, TFormBorderStyle>(
               {"bsNone", "bsSingle", "bsSizeable", "bsDialog", "bsToolWindow", "bsSizeToolWin"},
               [](TForm& c, TFormBorderStyle v) { c.SetBorderStyle(v); }));
  // Name i stands for bit i, so [biSystemMenu, biMaximize] arrives as 1 | 4 = 5 and an empty set
  // as 0.
  form.Add("BorderIcons", SetProperty<TForm>({"biSystemMenu", "biMinimize", "biMaximize", "biHelp"},
                                             [](TForm& c, unsigned bits) {
                                               c.SetBorderIcons(static_cast<TBorderIcons>(bits));
                                             }));
  form.Add("FormStyle",
           EnumProperty<TForm, TFormStyle>({"fsNormal", "fsMDIChild", "fsMDIForm", "fsStayOnTop"},
                                           [](TForm& c, TFormStyle v) { c.SetFormStyle(v); }));
  form.Add("Position",
           EnumProperty<TForm, TPosition>(
               {"poDesigned", "poDefault", "poDefaultPosOnly", "poDefaultSizeOnly",
                "poScreenCenter", "poDesktopCenter", "poMainFormCenter", "poOwnerFormCenter"},
               [](TForm& c, TPosition v) { c.SetPosition(v); }));
  form.Add("PixelsPerInch", IntegerProperty<TForm>([](TForm& c, int v) { c.SetPixelsPerInch(v); }));
  form.Add("TextHeight", IntegerProperty<TForm>([](TForm& c, int v) { c.SetTextHeight(v); }));
  // An event name is looked up among the root's published methods as soon as the property is read,
  // so the methods must be published before reading starts; an unknown name ends the reading with
  // an error.
  form.Add("OnCreate", EventProperty<TForm>([](TForm& c, TNotifyEvent e) { c.OnCreate = e; }));
  form.Add("OnDestroy", EventProperty<TForm>([](TForm& c, TNotifyEvent e) { c.OnDestroy = e; }));
  form.Add("OnShow", EventProperty<TForm>([](TForm& c, TNotifyEvent e) { c.OnShow = e; }));
  form.Add("OnHide", EventProperty<TForm>([](TForm& c, TNotifyEvent e) { c.OnHide = e; }));
  form.Add("OnActivate", EventProperty<TForm>([](TForm& c, TNotifyEvent e) { c.OnActivate = e; }));
}

void RegisterPanel() {
  ComponentClass& panel =
      RegisterComponentClass("TPanel", FindComponentClass("TWinControl"),
                             [](TComponent* owner) { return new TPanel(owner); });
  // Both bevel properties use this list, and each setter keeps its own copy. It mirrors the order
  // of TBevelCut, where bvRaised is value 2.
  const std::vector<std::string> cuts = {"bvNone", "bvLowered", "bvRaised", "bvSpace"};
  panel.Add("BevelInner", EnumProperty<TPanel, TBevelCut>(
                              cuts, [](TPanel& c, TBevelCut v) { c.SetBevelInner(v); }));
  panel.Add("BevelOuter", EnumProperty<TPanel, TBevelCut>(
                              cuts, [](TPanel& c, TBevelCut v) { c.SetBevelOuter(v); }));
  panel.Add("BevelWidth", IntegerProperty<TPanel>([](TPanel& c, int v) { c.SetBevelWidth(v); }));
  panel.Add("BorderStyle",
            EnumProperty<TPanel, TBorderStyle>(
                {"bsNone", "bsSingle"}, [](TPanel& c, TBorderStyle v) { c.SetBorderStyle(v); }));
  panel.Add("BorderWidth", IntegerProperty<TPanel>([](TPanel& c, int v) { c.SetBorderWidth(v); }));
  panel.Add("Alignment",
            EnumProperty<TPanel, TAlignment>({"taLeftJustify", "taRightJustify", "taCenter"},
                                             [](TPanel& c, TAlignment v) { c.SetAlignment(v); }));
}

void RegisterButton() {
  ComponentClass& button =
      RegisterComponentClass("TButton", FindComponentClass("TWinControl"),
                             [](TComponent* owner) { return new TButton(owner); });
  button.Add("Default", BooleanProperty<TButton>([](TButton& c, bool v) { c.SetDefault(v); }));
  button.Add("Cancel", BooleanProperty<TButton>([](TButton& c, bool v) { c.SetCancel(v); }));
  button.Add("OnClick", EventProperty<TButton>([](TButton& c, TNotifyEvent e) { c.OnClick = e; }));
}

}  // namespace

// Each setter casts its component to TControl at run time, so these entries suit the table of any
// class derived from it; on another component they throw the invalid value error.
void AddControlProperties(ComponentClass& type) {
  type.Add("Left", IntegerProperty<TControl>([](TControl& c, int v) { c.SetLeft(v); }));
  type.Add("Top", IntegerProperty<TControl>([](TControl& c, int v) { c.SetTop(v); }));
  type.Add("Width", IntegerProperty<TControl>([](TControl& c, int v) { c.SetWidth(v); }));
  type.Add("Height", IntegerProperty<TControl>([](TControl& c, int v) { c.SetHeight(v); }));
  type.Add("Caption",
           StringProperty<TControl>([](TControl& c, const std::string& v) { c.SetCaption(v); }));
  type.Add("Visible", BooleanProperty<TControl>([](TControl& c, bool v) { c.SetVisible(v); }));
  type.Add("Enabled", BooleanProperty<TControl>([](TControl& c, bool v) { c.SetEnabled(v); }));
  type.Add("Color", ColorProperty<TControl>([](TControl& c, TColor v) { c.SetColor(v); }));
  type.Add("ParentColor",
           BooleanProperty<TControl>([](TControl& c, bool v) { c.SetParentColor(v); }));
  type.Add("ParentFont",
           BooleanProperty<TControl>([](TControl& c, bool v) { c.SetParentFont(v); }));
  type.Add("Align", EnumProperty<TControl, TAlign>(
                        {"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient"},
                        [](TControl& c, TAlign v) { c.SetAlign(v); }));
  // The return type is spelled out because the lambda would otherwise return a TFont by value, and
  // the setters would not reach the control's own font.
  AddFontProperties<TControl>(type, "Font", [](TControl& c) -> TFont& { return c.Font(); });
}

// The position is checked to be an integer and then dropped. The entries are still needed: without
// them FindProperty would find no Left or Top for such a component, and reading its description
// would fail.
void AddDesignPosition(ComponentClass& type) {
  type.Add("Left", [](TComponent&, const DfmValue& v, FormReader&) { IntegerValue(v); });
  type.Add("Top", [](TComponent&, const DfmValue& v, FormReader&) { IntegerValue(v); });
}

// RegisterControl goes first because the form, panel and button look up TWinControl while they
// register. EnsureStandardClasses calls this once, on the first use of the registry.
void RegisterStandardClasses() {
  RegisterControl();
  RegisterForm();
  RegisterPanel();
  RegisterButton();
  RegisterDataClasses();
}

}  // namespace vcl
