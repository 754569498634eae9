// The PC's printer service: by number (0 = LPT1, 1 = LPT2) print one byte or
// read the status byte, and the devices "LPT1", "LPT2" opened by name for raw
// bytes. Both reach the printer the settings name (LPTn.PRINTER): a device
// (/dev/lp*, /dev/usb/lp*), a file, or a CUPS queue (bytes handed to `lp`
// unchanged when the device is closed, or per byte when printed by number).
//
// Status byte as on the PC: 80h not busy, 40h acknowledge, 20h paper out,
// 10h selected, 08h I/O error, 01h time-out; 90h alone means ready.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace console::platform {

inline constexpr uint8_t kPrinterReady = 0x90;
inline constexpr uint8_t kPrinterNotBusy = 0x80, kPrinterPaperOut = 0x20, kPrinterSelected = 0x10,
                         kPrinterError = 0x08, kPrinterTimeout = 0x01;

// Sends one byte; returns the status afterwards.
uint8_t PrintByte(int printer, uint8_t byte);
uint8_t PrinterStatus(int printer);

// Printer device opened by name ("LPT1", "LPT2", any case) for raw bytes.
// Open returns a handle >= 0, or -1 for an unknown name or absent printer
// (the caller reports the error); Write returns false on failure with errno
// set; Close flushes (a CUPS queue gets its job here) and returns 0 or an
// errno value.
int OpenPrinterDevice(std::string_view name);
bool WritePrinterDevice(int handle, std::string_view bytes);
int ClosePrinterDevice(int handle);
// Ends a CUPS job that PrintByte started (also at exit).
void FlushPrinters();

// Recording backend (LPTn.PRINTER kind Record).
std::string RecordedPrinterBytes(int printer);
void SetRecordedPrinterStatus(int printer, uint8_t status);
void ClearRecordedPrinters();

// The honest PC status byte for what Linux says. lpStatus: LPGETSTATUS of a
// /dev/lp* device (the raw status register); usbStatus: LPGETSTATUS of a
// /dev/usb/lp* device (only paper out, selected and no-error bits mean
// anything); -1 when the ioctl failed.
uint8_t StatusFromLp(int lpStatus);
uint8_t StatusFromUsbLp(int usbStatus);

}  // namespace console::platform
