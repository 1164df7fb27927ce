// The property tables of the data source and the data-aware grid.
#include "vcl/db/dataset.h"
#include "vcl/db/datasource.h"
#include "vcl/forms/dbgrids.h"
#include "vcl/forms/form_reader.h"

namespace vcl {

// Pairs property names with setters, so values read from a form description pass through the same
// methods that program code calls. TWinControl has to be registered before this runs, since the
// grid looks it up by name.
void RegisterDataClasses() {
  ComponentClass& source = RegisterComponentClass(
      "TDataSource", nullptr, [](TComponent* owner) { return new TDataSource(owner); });
  // The setter receives a pointer to another component, not a plain value.
  source.Add("DataSet", ReferenceProperty<TDataSource, TDataSet>(
                            [](TDataSource& s, TDataSet* d) { s.SetDataSet(d); }));
  source.Add("AutoEdit",
             BooleanProperty<TDataSource>([](TDataSource& s, bool v) { s.SetAutoEdit(v); }));
  source.Add("Enabled",
             BooleanProperty<TDataSource>([](TDataSource& s, bool v) { s.SetEnabled(v); }));
  AddDesignPosition(source);

  ComponentClass& grid =
      RegisterComponentClass("TDBGrid", FindComponentClass("TWinControl"),
                             [](TComponent* owner) { return new TDBGrid(owner); });
  grid.Add("DataSource", ReferenceProperty<TDBGrid, TDataSource>(
                             [](TDBGrid& g, TDataSource* s) { g.SetDataSource(s); }));
  grid.Add("ReadOnly", BooleanProperty<TDBGrid>([](TDBGrid& g, bool v) { g.SetReadOnly(v); }));
  // The accessor returns a reference, so the font properties change the grid's own title font in
  // place.
  AddFontProperties<TDBGrid>(grid, "TitleFont", [](TDBGrid& g) -> TFont& { return g.TitleFont(); });
}

}  // namespace vcl
