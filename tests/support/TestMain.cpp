// One main for every test: C locale, gtest, and the application object the test declares in CMake
// (pv_tests GUI: a QApplication on the offscreen platform; otherwise a QCoreApplication, so that
// a test of plain code also shows that the code needs no display).
#ifdef PV_TEST_GUI
#include <QApplication>
#else
#include <QCoreApplication>
#endif
#include <QLocale>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Re-executing the binary for a death test keeps Qt's state out of the forked child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QLocale::setDefault(QLocale::c());
#ifdef PV_TEST_GUI
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    return RUN_ALL_TESTS();
}
