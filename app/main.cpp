#include "app/ApplicationIdentity.h"
#include "app/CommandLine.h"
#include "app/PlimtorTesterForm.h"
#include "app/WindowPlacement.h"

#include <QApplication>
#include <cstdio>

namespace {

int Answer(const CommandLine& commandLine)
{
    std::fputs(commandLine.output.toLocal8Bit().constData(), stdout);
    std::fputs(commandLine.error.toLocal8Bit().constData(), stderr);
    return *commandLine.exitStatus;
}

} // namespace

int main(int argc, char* argv[])
{
    // Help, the version and a fault are answered before the window system is reached, so that they
    // need no display. Only where Qt may have options of its own among the arguments does a fault
    // wait for Qt to take those out.
    QStringList arguments;
    for (int index = 0; index < argc; ++index)
        arguments << QString::fromLocal8Bit(argv[index]);
    const CommandLine early = ParseCommandLine(arguments);
    if (early.exitStatus && (*early.exitStatus == 0 || !early.mayHoldQtOptions))
        return Answer(early);

    QApplication application(argc, argv);
    IdentifyApplication();
    const CommandLine commandLine = ParseCommandLine(QCoreApplication::arguments());
    if (commandLine.exitStatus)
        return Answer(commandLine);
    TfrmRS232Tester frmRS232Tester;
    // Closing hides the window at once, but the program ends only once the links have had their
    // grace and the record holds what they said: the window says when.
    application.setQuitOnLastWindowClosed(false);
    QObject::connect(&frmRS232Tester, &TfrmRS232Tester::ClosingFinished, &application,
        &QCoreApplication::quit, Qt::QueuedConnection);
    ApplyStartOptions(frmRS232Tester, commandLine.options);
    frmRS232Tester.show();
    KeepOnScreen(frmRS232Tester);
    return application.exec();
}
