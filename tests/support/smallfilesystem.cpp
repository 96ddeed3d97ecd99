/*
 * Mounts a tmpfs of a given size on a temporary directory for one test. The test can then shrink
 * its free space with a filler file, or remount it read-only. The destructor unmounts it. Without
 * root, or without a valid directory, nothing is mounted and SetReadOnly returns false.
 */
#include "tests/support/smallfilesystem.h"

#include <QByteArray>
#include <QFile>

#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace
{
QByteArray Options(qint64 Size)
{
    return "size=" + QByteArray::number(Size) + ",mode=0777";
}
} // namespace

CSmallFilesystem::CSmallFilesystem(qint64 Bytes)
    : size(Bytes)
{
    // Mounting needs an effective user id of 0.
    if (!mountPoint.isValid() || geteuid() != 0)
        return;
    mounted =
        mount("tmpfs", QFile::encodeName(Path()).constData(), "tmpfs", 0, Options(size).constData())
        == 0;
}

CSmallFilesystem::~CSmallFilesystem()
{
    // Detached, so that a file a failed test left open cannot keep it mounted.
    if (mounted)
        umount2(QFile::encodeName(Path()).constData(), MNT_DETACH);
}

qint64 CSmallFilesystem::PageSize()
{
    return sysconf(_SC_PAGESIZE);
}

qint64 CSmallFilesystem::Free() const
{
    struct statvfs Stat = {};
    if (statvfs(QFile::encodeName(Path()).constData(), &Stat) != 0)
        return -1;
    // Counts the blocks free to unprivileged users times the fragment size: 3 blocks of 4096 give
    // 12288.
    return static_cast<qint64>(Stat.f_bavail) * static_cast<qint64>(Stat.f_frsize);
}

bool CSmallFilesystem::LeaveFree(qint64 Bytes)
{
    QFile Filler(FilePath(FillerName));
    if (!Filler.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // Measured after the truncate, so the old filler's space counts as free; asking for more than
    // is free gives a negative fill and fails.
    const qint64 Fill = Free() - Bytes;
    if (Fill < 0 || Filler.write(QByteArray(static_cast<int>(Fill), 'f')) != Fill
        || !Filler.flush())
        return false;
    Filler.close();
    // Exact only for whole pages: with 5 pages free and one page asked, the filler takes 4.
    return Free() == Bytes;
}

bool CSmallFilesystem::SetReadOnly(bool ReadOnly)
{
    // The remount passes the same size option, so the size stays as built.
    return mounted
           && mount("tmpfs", QFile::encodeName(Path()).constData(), "tmpfs",
                    MS_REMOUNT | (ReadOnly ? MS_RDONLY : 0), Options(size).constData())
                  == 0;
}
