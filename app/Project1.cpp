// Project1.cpp: Tintwise, the desktop viewer of an HTML file's elements.
#include <QCommandLineParser>
#include <QStringList>

#include <cstdio>

#include "Unit1.h"

using tintwise::Application;
using tintwise::FormMain;

int main(int argc, char* argv[]) {
  tintwise::TApplication App(argc, argv);
  Application->Initialize();
  QApplication::setApplicationVersion(QStringLiteral(QZHTML_VERSION));

  QCommandLineParser Options;
  Options.setApplicationDescription(
      QStringLiteral("Lists the elements of an HTML file in a window, coloured by kind."));
  Options.addHelpOption();
  Options.addVersionOption();
  Options.addPositionalArgument(QStringLiteral("file"),
                                QStringLiteral("The HTML file to open at start (optional)."),
                                QStringLiteral("[file]"));
  Options.process(App);
  const QStringList Files = Options.positionalArguments();
  if (Files.size() > 1) {
    std::fprintf(stderr, "tintwise: one file at a time, %d given\n",
                 static_cast<int>(Files.size()));
    return 2;
  }

  Application->CreateForm(FormMain);
  if (!Files.isEmpty()) {
    // Opened once the window is up, as if chosen in the dialog.
    const QString FileName = Files.constFirst();
    QMetaObject::invokeMethod(FormMain, [FileName] { FormMain->OpenFile(FileName); },
                              Qt::QueuedConnection);
  }
  return Application->Run();
}
