#include "app/diagnostics.h"

#include <cstdio>

void InstallMessageHandler()
{
    qInstallMessageHandler(MessageHandler);
}

void MessageHandler(QtMsgType, const QMessageLogContext&, const QString& Text)
{
    // One write a line, and the text never as a format: a message may hold percent signs.
    const QByteArray Line = DiagnosticLine(QDateTime::currentDateTime(), Text);
    std::fwrite(Line.constData(), 1, static_cast<size_t>(Line.size()), stderr);
}

QByteArray DiagnosticLine(const QDateTime& Time, const QString& Text)
{
    return Time.toString("yyyyMMdd hh:mm:ss").toLatin1() + " | " + Text.toLocal8Bit() + "\n";
}

QString BytesToHexString(const uint8_t* pData, uint8_t Count, const QString& Separator,
                         bool Reverse)
{
    QString Text;
    for (int i = 0; i < Count; ++i)
    {
        if (i > 0)
            Text += Separator;
        const uint8_t Byte = pData[Reverse ? Count - 1 - i : i];
        Text += QString("%1").arg(Byte, 2, 16, QChar('0')).toUpper();
    }
    return Text;
}

QString ByteArrayToHexString(const QByteArray& Bytes, const QString& Separator, bool Reverse)
{
    // The count is 8-bit: only the first 255 bytes of a longer array.
    return BytesToHexString(reinterpret_cast<const uint8_t*>(Bytes.constData()),
                            static_cast<uint8_t>(Bytes.size()), Separator, Reverse);
}
