/*
 * Reads a whole file into memory: it opens the path, inspects the open descriptor, then fills a
 * buffer that is never more than one byte over the limit. The type and size checks come before the
 * first read, so a refusal there transfers no content. Each failure leaves data empty and a
 * Chinese sentence in error; success clears error.
 */
#include "BoundedRead.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QString SizeText(qint64 bytes)
{
    if (bytes >= 1024 * 1024)
        return QStringLiteral("%1 MB").arg(double(bytes) / (1024.0 * 1024.0), 0, 'f', 1);
    if (bytes >= 1024)
        return QStringLiteral("%1 KB").arg(double(bytes) / 1024.0, 0, 'f', 1);
    return QStringLiteral("%1 字节").arg(bytes);
}

QString OpenFailure(int e)
{
    switch (e) {
    case ENOENT: return QStringLiteral("文件不存在。");
    case EACCES:
    case EPERM: return QStringLiteral("没有读取这个文件的权限。");
    case EISDIR: return QStringLiteral("这是一个文件夹，不是文件。");
    case ENOTDIR: return QStringLiteral("路径中有一项不是文件夹。");
    case ENAMETOOLONG: return QStringLiteral("文件名太长。");
    case ELOOP: return QStringLiteral("符号链接太多（可能是循环链接）。");
    default: return QStringLiteral("无法打开文件（%1）。").arg(QString::fromLocal8Bit(strerror(e)));
    }
}
}  // namespace

bool ReadRegularFile(const QString& path, qint64 maxBytes, QByteArray& data, QString& error)
{
    data.clear();
    // Non-blocking, so that opening a pipe without a writer returns at once.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        error = OpenFailure(errno);
        return false;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    // Asks about the descriptor, not the path, so the checks hold for the very file being read
    // even if the path is replaced meanwhile.
    if (::fstat(fd, &st) != 0) {
        error = OpenFailure(errno);
        return false;
    }
    // Opening a folder read-only succeeds, so its error code has to be supplied here.
    if (S_ISDIR(st.st_mode)) {
        error = OpenFailure(EISDIR);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = QStringLiteral("这不是一个普通文件（而是设备、管道或套接字），不会读取。");
        return false;
    }
    if (st.st_size > maxBytes) {
        error = QStringLiteral("文件太大：有 %1，最多读取 %2。").arg(SizeText(st.st_size), SizeText(maxBytes));
        return false;
    }
    // At most one byte past the limit, in case the file grows while it is read.
    data.resize(qsizetype(st.st_size) + 1);
    qint64 got = 0;
    // The spare byte lets an unchanged file end with a read of 0 rather than a full buffer.
    while (got < data.size()) {
        const ssize_t n = ::read(fd, data.data() + got, std::size_t(data.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = QStringLiteral("读取失败（%1）。").arg(QString::fromLocal8Bit(strerror(errno)));
            data.clear();
            return false;
        }
        if (n == 0)
            break;
        got += n;
        if (got > maxBytes) {
            error = QStringLiteral("文件太大：最多读取 %1。").arg(SizeText(maxBytes));
            data.clear();
            return false;
        }
        // A full buffer means more content than fstat reported. With a limit of 1000 and 600 bytes
        // reported, 601 grows to min(1202, 1001) = 1001, and filling that ends in the refusal
        // above.
        if (got == data.size() && data.size() <= maxBytes)
            data.resize(std::min<qint64>(data.size() * 2, maxBytes + 1));
    }
    data.resize(qsizetype(got));
    error.clear();
    return true;
}
