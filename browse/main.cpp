// vorel-browse: a table browser. Opens the table named on the command line, or asks for one.
#include <cstdio>
#include <string>
#include <vector>

#include "browse/browser_form.h"
#include "browse/command_line.h"
#include "components/ui/component_classes.h"
#include "runtime/units.h"
#include "vcl/forms/application.h"

int main(int argc, char** argv) {
  const browse::CommandLine line =
      browse::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  if (!line.options) {
    std::fputs(line.output.c_str(), line.status == 0 ? stdout : stderr);
    return line.status;
  }
  if (const std::string missing = browse::MissingDisplay(); !missing.empty()) {
    std::fputs(missing.c_str(), stderr);
    return 1;
  }
  vorel::EngineScope engine;
  vcl::TApplication application(argc, argv);
  application.Initialize();
  browse::TBrowserForm* form = nullptr;
  application.CreateForm(form);
  form->SetReadOnlyOpen(line.options->readOnly);
  form->SetFallbackCodePage(line.options->codePage);
  form->Show();
  if (!line.options->table.empty())
    form->OpenTable(line.options->table);
  else
    form->ChooseTable();
  application.Run();
  return 0;
}
