#pragma once

// A tmpfs of a few pages mounted for one test: a filesystem that runs out of space, or turns
// read-only, when the test says so. Mounting needs root; without it (or where the system
// refuses) nothing is mounted and the test skips what needs it.

#include <QString>
#include <QTemporaryDir>

class CSmallFilesystem
{
public:
    explicit CSmallFilesystem(qint64 Bytes);
    ~CSmallFilesystem();
    CSmallFilesystem(const CSmallFilesystem&) = delete;
    CSmallFilesystem& operator=(const CSmallFilesystem&) = delete;

    bool IsMounted() const { return mounted; }
    QString Path() const { return mountPoint.path(); }
    QString FilePath(const QString& Name) const { return mountPoint.filePath(Name); }
    // The file that takes up the space LeaveFree leaves over.
    static constexpr char FillerName[] = "filler";

    // The unit tmpfs hands out space in.
    static qint64 PageSize();
    qint64 Free() const;
    // Grows or shrinks a filler file until exactly Bytes (whole pages) are left.
    bool LeaveFree(qint64 Bytes);
    bool SetReadOnly(bool ReadOnly);

private:
    QTemporaryDir mountPoint;
    qint64 size;
    bool mounted = false;
};
