/*
 * Fills a CUsbHidDeviceInfo from an open HID handle through the UsbHidApi forwarders, timing the
 * whole read and adding a text to the process-wide SlowDeviceReports list when it takes longer
 * than SlowReadMs.
 */
#include "usbhid/usbhiddeviceinfo.h"

#include "usbhid/usbhidapi.h"

#include <QElapsedTimer>

#include <algorithm>
#include <iterator>

QStringList SlowDeviceReports;

namespace
{
// Vendors whose devices (keyboards, mice, hubs, ...) are never the limiter and whose string
// requests can stall; their strings are not asked for.
constexpr uint16_t SkippedVendorIDs[] = {
    0x0D62, 0x045E, 0x04F2, 0x04EB, 0x046D, 0x05B8, 0x056A, 0x06CB, 0x0C40, 0x258A, 0x0603,
    0x0000, 0xBEEF, 0x04B4, 0x04B3, 0x0911, 0x04F3, 0x048D, 0x413C, 0x0B05, 0x248A, 0xE0FF,
};

constexpr qint64 SlowReadMs = 1000;
constexpr ULONG StringBufferLength = 256;
}

void CUsbHidDeviceInfo::Read(HANDLE hDevice)
{
    QElapsedTimer Timer;
    Timer.start();

    HIDD_ATTRIBUTES Attributes{};
    // The record's fields without padding: a ULONG and three USHORTs.
    Attributes.Size = 10;
    // The result is not checked: if the entry point is not loaded the record stays zeroed,
    // VendorID becomes 0, and 0x0000 in the skipped list then stops the string requests.
    UsbHidApi::HidD_GetAttributes(hDevice, &Attributes);
    VendorID = Attributes.VendorID;
    ProductID = Attributes.ProductID;
    VersionNumber = Attributes.VersionNumber;

    // A skipped vendor returns with its strings left as they were (empty for a new record) and
    // never reaches the slow-read report.
    if (std::find(std::begin(SkippedVendorIDs), std::end(SkippedVendorIDs), VendorID)
        != std::end(SkippedVendorIDs))
        return;

    // One buffer serves every request; each string forwarder clears it first, so a failed request
    // gives an empty QString instead of the previous string.
    char Buffer[StringBufferLength];
    UsbHidApi::HidD_GetManufacturerString(hDevice, Buffer, StringBufferLength);
    Manufacturer = QString::fromLatin1(Buffer);
    UsbHidApi::HidD_GetProductString(hDevice, Buffer, StringBufferLength);
    const QString ProductString = QString::fromLatin1(Buffer);
    UsbHidApi::HidD_GetIndexedString(hDevice, 2, Buffer, StringBufferLength);
    Product = QString::fromLatin1(Buffer);
    // Example: product string "Pad" and string 2 "Pad" make string 5 the second name; product
    // string "Pad" with string 2 "Box" makes "Box" the product and "Pad" the second name.
    if (ProductString == Product)
    {
        UsbHidApi::HidD_GetIndexedString(hDevice, 5, Buffer, StringBufferLength);
        SecondName = QString::fromLatin1(Buffer);
    }
    else
    {
        SecondName = ProductString;
    }
    UsbHidApi::HidD_GetSerialNumberString(hDevice, Buffer, StringBufferLength);
    SerialNumber = QString::fromLatin1(Buffer);

    // Measured from before the attribute read, so it covers every request made above.
    const qint64 ElapsedMs = Timer.elapsed();
    if (ElapsedMs > SlowReadMs)
    {
        // One pass, so that a '%' in a device string is never taken for a marker.
        const auto Hex = [](uint16_t Value) { return QString("%1").arg(Value, 4, 16, QChar('0')); };
        SlowDeviceReports.append(
            QString("Get device information response time: %1 ms\n    %2\n    %3\n    %4\n"
                    "    VID=%5 (0x%6)\n    PID=%7 (0x%8)")
                .arg(QString::number(ElapsedMs), Manufacturer, Product,
                     SecondName.isEmpty() ? QString("<unknown>") : SecondName,
                     QString::number(VendorID), Hex(VendorID), QString::number(ProductID),
                     Hex(ProductID)));
    }
}
