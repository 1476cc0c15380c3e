// event-editor-demo SETTINGS_FILE [--post]: opens the pre-read (or post-read) action editor
// on SETTINGS_FILE, owned by a stand-in for the settings dialog, and prints "saved" or
// "not saved" when its window closes. Message boxes go to standard error.
#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/core_context.h"
#include "dialogs/events/event_editor.h"
#include "platform/dynlib.h"

namespace {

// Message boxes as lines on standard error, answered with their first button.
class StderrUiPort final : public vnt::UiPort {
 public:
  void StatusLog(std::string_view) override {}
  void ClearStatusList() override {}
  void SetScanButtons(vnt::ScanButtons) override {}
  void SetLabel(vnt::UiLabel, std::string_view) override {}
  int MessageBox(std::string_view text, std::string_view caption, unsigned) override {
    std::fprintf(stderr, "[%.*s] %.*s\n", static_cast<int>(caption.size()), caption.data(),
                 static_cast<int>(text.size()), text.data());
    return vnt::kIdOk;
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 2 || (argc > 2 && std::strcmp(argv[2], "--post") != 0)) {
    std::fprintf(stderr, "usage: event-editor-demo SETTINGS_FILE [--post]\n");
    return 2;
  }
  const std::filesystem::path file = std::filesystem::absolute(argv[1]);
  vnt::CoreContext context;
  StderrUiPort port;
  context.SetUi(&port);
  context.settings.SetPath(file.string(), file.parent_path().string() + "/");
  vnt::ReadEvents events(context);
  events.Load(context.settings);

  vnt::LibraryHandle inspector =
      vnt::LoadSharedLibrary(vnt::ProgramDirectory() + "libinspector.so");
  if (!inspector) {
    std::fprintf(stderr, "event-editor-demo: %s\n", vnt::LastLibraryError().c_str());
    return 1;
  }
  QWidget settings_dialog;
  settings_dialog.setWindowTitle(QStringLiteral("Host Driver Settings"));
  auto* layout = new QVBoxLayout(&settings_dialog);
  layout->addWidget(new QLabel(QStringLiteral("(stand-in for the settings dialog)")));
  settings_dialog.move(20, 20);
  settings_dialog.resize(300, 120);
  settings_dialog.show();

  vnt::EventEditorServices services{context, events, inspector};
  const bool post = argc > 2;
  const bool saved = vnt::RunEventEditor(
      &settings_dialog, post ? vnt::ReadMoment::kPost : vnt::ReadMoment::kPre, services);
  std::printf("%s\n", saved ? "saved" : "not saved");
  return 0;
}
