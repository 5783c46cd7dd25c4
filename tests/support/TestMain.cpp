// One main for every test: a QApplication (offscreen, set by CMake), C locale, gtest.
#include <QApplication>
#include <QLocale>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Re-executing the binary for a death test keeps Qt's state out of the forked child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QLocale::setDefault(QLocale::c());
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
