#pragma once

// A fuzz input taken as the settings file a user picked, for the fuzz targets of the import.

#include "app/settingsfile.h"

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

class CSettingsInput
{
public:
    bool IsValid() const { return m_Dir.isValid(); }

    // The input written to a file, read as the import reads it, removed. A new name each time:
    // the toolkit caches what it read of a file by its name. False when it could not be
    // written.
    bool Read(const uint8_t* pData, std::size_t Size, settings_file_t& File)
    {
        const QString Name = m_Dir.filePath(QString("in%1.zpr").arg(m_Serial++));
        {
            QFile Out(Name);
            if (!Out.open(QIODevice::WriteOnly)
                || Out.write(reinterpret_cast<const char*>(pData), static_cast<qint64>(Size))
                       != static_cast<qint64>(Size))
                return false;
        }
        File = ReadSettingsFile(Name);
        QFile::remove(Name);
        return true;
    }

private:
    QTemporaryDir m_Dir;
    unsigned m_Serial = 0;
};
