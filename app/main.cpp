#include "app/PlimtorTesterForm.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    TfrmRS232Tester frmRS232Tester;
    frmRS232Tester.show();
    return application.exec();
}
