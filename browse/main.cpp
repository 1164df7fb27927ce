// vorel-browse: a table browser. Opens the table named on the command line, or asks for one.
#include "browse/browser_form.h"
#include "components/ui/component_classes.h"
#include "runtime/units.h"
#include "vcl/forms/application.h"

int main(int argc, char** argv) {
  vorel::EngineScope engine;
  vcl::TApplication application(argc, argv);
  application.Initialize();
  browse::TBrowserForm* form = nullptr;
  application.CreateForm(form);
  form->Show();
  if (argc > 1)
    form->OpenTable(argv[1]);
  else
    form->ChooseTable();
  application.Run();
  return 0;
}
