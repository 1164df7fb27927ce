// The demonstration program: start the engine's units, create the main form, run the message
// loop. The form (and with it the table) is closed before the units shut down.
#include "demo/Unit1.h"
#include "runtime/units.h"
#include "vcl/forms/application.h"

int main(int argc, char** argv) {
  vorel::EngineScope engine;
  vcl::TApplication application(argc, argv);
  application.Initialize();
  application.CreateForm(Form1);
  application.Run();
  return 0;
}
