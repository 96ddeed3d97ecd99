#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include <cstdint>

// Every diagnostic message of the toolkit and the tool becomes one line on standard error:
// "yyyyMMdd hh:mm:ss | text". The message type is not shown.
void InstallMessageHandler();
void MessageHandler(QtMsgType Type, const QMessageLogContext& Context, const QString& Text);

// The line for a text at a given time, newline included.
QByteArray DiagnosticLine(const QDateTime& Time, const QString& Text);

// Two upper-case hex digits a byte, Separator between bytes; Reverse: last byte first.
QString BytesToHexString(const uint8_t* pData, uint8_t Count, const QString& Separator,
                         bool Reverse);
QString ByteArrayToHexString(const QByteArray& Bytes, const QString& Separator, bool Reverse);
