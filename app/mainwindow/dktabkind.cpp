#include "dktabkind.h"

#include "dkimages.h"

#include <QFileInfo>
#include <QUrlQuery>
#include <initializer_list>

namespace {

struct SuffixGroup {
    std::initializer_list<const char*> suffixes;
    DkTabKind kind;
};

// Matched in this order, first match wins.
const SuffixGroup s_suffixGroups[] = {
    {{"doc", "docx", "zeb", "zbt", "dotx", "dot", "rtf", "xml", "docm", "dotm", "zdoc"}, TabWord},
    {{"txt", "log"}, TabTxt},
    {{"xls", "zc", "xlsx", "zct", "xlsm", "xlsb", "csv", "xlam", "xltx", "xltm", "xlt", "xla", "xlw", "odc",
      "uxdc", "dbf", "prn", "zxls"},
     TabExcel},
    {{"ppt", "pptx", "pptm", "ppsx", "ppsm", "pps", "potx", "potm", "pot", "zpt", "zpss"}, TabPpt},
    {{"pom"}, TabPom},
    {{"pdf"}, TabPdf},
    {{"pof"}, TabPof},
    {{"jpg", "png", "jpeg", "bmp", "svg", "gif"}, TabPic},
    {{"h5"}, TabH5},
    {{"zip", "rar", "7z", "tar", "iso", "cab", "gz", "z", "jar", "ace"}, TabZip},
};

struct IconTypeEntry {
    const char* value;
    DkTabKind kind;
};

const IconTypeEntry s_iconTypes[] = {
    {"word", TabWord}, {"excel", TabExcel}, {"ppt", TabPpt}, {"pom", TabPom}, {"pof", TabPof},
    {"note", TabNote}, {"pic", TabPic},     {"h5", TabH5},   {"zip", TabZip},
};

// Indexed by the kind's number; TabUnknown and out-of-range values fall back to "tab_home".
const char* const s_iconNames[] = {
    "tab_home", "tab_excel", "tab_word", "tab_pdf",    "tab_ppt", "tab_note",
    "tab_pom",  "tab_mind",  "tab_pic",  "tab_h5_pic", "tab_txt", "tab_zip",
};

} // namespace

DkTabKind tabKindFromSuffix(const QString& suffix) {
    for (const SuffixGroup& group : s_suffixGroups) {
        for (const char* candidate : group.suffixes) {
            if (suffix == QLatin1String(candidate))
                return group.kind;
        }
    }
    return TabUnknown;
}

DkTabKind tabKindFromIconType(const QUrl& url) {
    const QString value = QUrlQuery(url).queryItemValue(QStringLiteral("icontype"), QUrl::FullyDecoded);
    if (value.isEmpty())
        return TabHome;
    for (const IconTypeEntry& entry : s_iconTypes) {
        if (value == QLatin1String(entry.value))
            return entry.kind;
    }
    return TabHome;
}

DkTabKind tabKindOf(const QString& fileName, const QString& url) {
    const QUrl parsed(url, QUrl::TolerantMode);
    if (!fileName.isEmpty())
        return tabKindFromSuffix(QFileInfo(fileName).suffix());
    return tabKindFromIconType(parsed);
}

QString tabIconPath(DkTabKind kind) {
    const int index = int(kind);
    const int count = int(sizeof(s_iconNames) / sizeof(s_iconNames[0]));
    const char* name = (index >= 0 && index < count) ? s_iconNames[index] : s_iconNames[TabHome];
    return DkAllCommon::getOuterImagePath(QLatin1String(name));
}

bool isDocumentKind(DkTabKind kind) {
    return kind != TabHome && kind != TabUnknown;
}
