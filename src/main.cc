#include <cstdlib>
#include <new>

#include "platform/message_box.h"
#include "platform/runtime.h"
#include "resources/string_table.h"
#include "tavrel.h"

void ShowError(const std::string& text) {
  MessageBoxW(nullptr, text, "Syntax error!", MB_ICONERROR);
}

[[noreturn]] void RunTransform() {
  if (ParamCount() != 3) {
    ShowError(LoadResString(IDS_USAGE));
    std::exit(1);
  }
  const std::string exe = GetModuleFileName();
  ExeDir = exe.substr(0, exe.rfind('/') + 1);

  // The stages, the message box and the release run on one thread, whose
  // stack fits the engine's limits on recursion; the engine's heaps belong
  // to it.
  int status = 0;
  RunOnLargeStack([&status] {
    bool failed = false;
    std::string failure;
    try {
      CreateDocuments();
      LoadXmlFile();
      LoadXslFile();
      TransformToFile();
    } catch (const Failure& e) {
      failed = true;
      failure = e.what();
    } catch (const std::bad_alloc&) {
      failed = true;
      failure = "Not enough memory";
    }
    if (failed) {
      ShowError(failure);
      status = 2;
    }
    ReleaseDocuments();
  });
  std::exit(status);
}

int main(int argc, char** argv) {
  PrepareProcess();
  SetCommandLine(argc, argv);
  RunTransform();
}
