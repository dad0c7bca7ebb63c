#include "dkwindowsdescription.h"

namespace DkAllCommon {

namespace {

constexpr int kWorkstation = 1;
constexpr int kArchitectureIa64 = 6;
constexpr int kArchitectureAmd64 = 9;
constexpr unsigned kSuiteEnterprise = 0x2;
constexpr unsigned kSuiteDatacenter = 0x80;
constexpr unsigned kSuitePersonal = 0x200;
constexpr unsigned kSuiteBlade = 0x400;
constexpr unsigned kSuiteStorageServer = 0x2000;
constexpr unsigned kSuiteComputeServer = 0x4000;
constexpr unsigned kSuiteWhServer = 0x8000;

const char* editionOf(unsigned productInfo) {
    switch (productInfo) {
    case 0:
        return "Undefined Edition";
    case 1:
        return "Ultimate Edition";
    case 2:
        return "Home Basic Edition";
    case 3:
        return "Home Premium Edition";
    case 4:
    case 10:
        return "Enterprise Edition";
    case 6:
        return "Business Edition";
    case 7:
        return "Standard Edition";
    case 8:
        return "Datacenter Edition";
    case 9:
        return "Small Business Server";
    case 11:
        return "Starter Edition";
    case 12:
        return "Datacenter Edition (core installation)";
    case 13:
        return "Standard Edition (core installation)";
    case 14:
        return "Enterprise Edition (core installation)";
    case 15:
        return "Enterprise Edition for Itanium-based Systems";
    case 17:
        return "Web Server Edition";
    case 18:
        return "Cluster Server Edition";
    case 25:
        return "Small Business Server Premium Edition";
    case 48:
        return "Professional Edition";
    default:
        return "Unknown Edition";
    }
}

QByteArray version6(const DkWindowsVersion& v) {
    static const char* const workstation[] = {"Windows Vista", "Windows 7", "Windows 8", "Windows 8.1"};
    static const char* const server[] = {"Windows Server 2008", "Windows Server 2008 R2",
                                         "Windows Server 2012", "Windows Server 2012 R2"};
    QByteArray text("Unknown");
    if (v.minor >= 0 && v.minor <= 3)
        text = v.productType == kWorkstation ? workstation[v.minor] : server[v.minor];
    return text + '/' + editionOf(v.productInfo);
}

QByteArray windows2003Name(const DkWindowsVersion& v) {
    if (v.serverR2)
        return "Windows Server 2003 R2";
    if (v.suiteMask & kSuiteStorageServer)
        return "Windows Storage Server 2003";
    if (v.suiteMask & kSuiteWhServer)
        return "Windows Home Server";
    if (v.productType == kWorkstation && v.processorArchitecture == kArchitectureAmd64)
        return "Windows XP Professional x64 Edition";
    return "Windows Server 2003";
}

QByteArray windows2003Edition(const DkWindowsVersion& v) {
    if (v.productType == kWorkstation)
        return QByteArray();
    const bool datacenter = v.suiteMask & kSuiteDatacenter;
    const bool enterprise = v.suiteMask & kSuiteEnterprise;
    if (v.processorArchitecture == kArchitectureIa64) {
        if (datacenter)
            return "Datacenter Edition for Itanium-based Systems";
        return enterprise ? "Enterprise Edition for Itanium-based Systems" : "";
    }
    if (v.processorArchitecture == kArchitectureAmd64) {
        if (datacenter)
            return "Datacenter x64 Edition";
        return enterprise ? "Enterprise x64 Edition" : "Standard x64 Edition";
    }
    if (v.suiteMask & kSuiteComputeServer)
        return "Compute Cluster Edition";
    if (datacenter)
        return "Datacenter Edition";
    if (enterprise)
        return "Enterprise Edition";
    if (v.suiteMask & kSuiteBlade)
        return "Web Edition";
    return "Standard Edition";
}

QByteArray version5(const DkWindowsVersion& v) {
    switch (v.minor) {
    case 0: {
        QByteArray edition;
        if (v.productType == kWorkstation)
            edition = "Professional";
        else if (v.suiteMask & kSuiteDatacenter)
            edition = "Datacenter Server";
        else if (v.suiteMask & kSuiteEnterprise)
            edition = "Advanced Server";
        else
            edition = "Server";
        return "Windows 2000/" + edition;
    }
    case 1:
        return QByteArray("Windows XP/") + ((v.suiteMask & kSuitePersonal) ? "Home Edition" : "Professional");
    case 2:
        return windows2003Name(v) + '/' + windows2003Edition(v);
    default:
        return "Unknown";
    }
}

} // namespace

QByteArray windowsDescriptionFor(const DkWindowsVersion& version) {
    if (version.major == 6)
        return version6(version);
    if (version.major == 5)
        return version5(version);
    return "Unknown Edition";
}

} // namespace DkAllCommon
