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

  bool failed = false;
  std::string failure;
  // The stages run on a stack that the engine's recursion limits fit; the
  // message box and the release wait for them here.
  RunOnLargeStack([&] {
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
  });
  if (failed) {
    ShowError(failure);
    ReleaseDocuments();
    std::exit(2);
  }
  ReleaseDocuments();
  std::exit(0);
}

int main(int argc, char** argv) {
  PrepareProcess();
  SetCommandLine(argc, argv);
  RunTransform();
}
