/*
 * Gives Qt a Chinese default locale with Qt's own texts to match, and swaps known English error
 * phrases inside a text for Chinese ones. The two functions share no state. The phrase table needs
 * neither an application object nor translation files, while the locale step needs the application
 * object, which becomes the translator's parent.
 */
#include "Localization.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

bool UseChineseLocale()
{
    auto* app = QCoreApplication::instance();
    if (!app)
        return false;
    const QLocale user = QLocale::system();
    // Set before the load below, which takes its language from QLocale(); it stays set even when
    // no translation is found.
    QLocale::setDefault(user.language() == QLocale::Chinese
                            ? user
                            : QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China));
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);

    // Once per application: a second call must not stack a second copy of the same texts.
    static QPointer<QTranslator> installed;
    // The pointer turns null when its translator is destroyed with the application, so a new
    // application object gets its own.
    if (installed && installed->parent() == app)
        return true;
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto* t = new QTranslator(app);
    // A Chinese locale without Qt texts of its own (zh_HK, zh_SG) reads the Simplified ones.
    if ((t->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"), dir)
         || t->load(QStringLiteral("qtbase_zh_CN"), dir))
        && QCoreApplication::installTranslator(t)) {
        installed = t;
        return true;
    }
    // The application already owns it; without this, each failed call would leave another one
    // behind.
    delete t;
    return false;
}

QString LocalizeSystemPhrases(const QString& text)
{
    // Longer phrases first, where one holds another.
    static const struct {
        const char* english;
        const char* chinese;
    } kPhrases[] = {
        {"attempt to write a readonly database", "数据库是只读的，无法写入"},
        {"unable to open database file", "无法打开数据库文件"},
        {"database disk image is malformed", "数据库文件已损坏"},
        {"database or disk is full", "数据库或磁盘已满"},
        {"file is not a database", "这不是数据库文件"},
        {"database is locked", "数据库正被另一个程序使用（已锁定）"},
        {"database table is locked", "数据表正被使用（已锁定）"},
        {"No such file or directory", "文件或文件夹不存在"},
        {"Permission denied", "没有访问权限"},
        {"No space left on device", "磁盘空间已满"},
        {"Read-only file system", "文件系统是只读的"},
        {"Is a directory", "这是一个文件夹，不是文件"},
        {"File name too long", "文件名太长"},
        {"disk I/O error", "磁盘读写错误"},
        {"Disk quota exceeded", "超出磁盘配额"},
    };
    // Each pass works on the result of the last, so a text holding two of the phrases has both
    // replaced.
    QString out = text;
    for (const auto& p : kPhrases)
        out.replace(QLatin1String(p.english), QString::fromUtf8(p.chinese), Qt::CaseInsensitive);
    return out;
}
