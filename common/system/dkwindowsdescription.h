#pragma once

#include <QByteArray>

/** The parts of a Windows version record that name the edition. */
struct DkWindowsVersion {
    int major = 0;
    int minor = 0;
    int productType = 0;           // 1: workstation (VER_NT_WORKSTATION)
    unsigned suiteMask = 0;        // VER_SUITE_* bits
    int processorArchitecture = 0; // 0 x86, 6 IA64, 9 AMD64
    unsigned productInfo = 0;      // the GetProductInfo edition number (major version 6)
    bool serverR2 = false;         // the SM_SERVERR2 system metric
};

namespace DkAllCommon {

/** The Windows name and edition for a version record, e.g. "Windows 7/Ultimate Edition". */
QByteArray windowsDescriptionFor(const DkWindowsVersion& version);

} // namespace DkAllCommon
