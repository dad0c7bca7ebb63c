#include "dkcefloader.h"

#include "dkfolders.h"
#include "icef.h"

#include <QDebug>
#include <QFileInfo>

#include <cstdio>

namespace {

using GetDkCefFunction = DkCef::ICef* (*)();

QString defaultLibraryPath()
{
    // QLibrary adds the platform's prefix and suffix: <folder>/libDkCef.so.
    const QString folder = DkAllCommon::executableFolder();
    return QFileInfo::exists(folder + QStringLiteral("libDkCef.so")) ? folder + QStringLiteral("DkCef")
                                                                      : QStringLiteral("DkCef");
}

} // namespace

DkCefLoader& DkCefLoader::instance()
{
    static DkCefLoader loader(defaultLibraryPath());
    return loader;
}

DkCefLoader::DkCefLoader(const QString& libraryPath)
    : m_library(libraryPath)
{
    if (!m_library.load()) {
        qDebug() << "DkCefLoader: cannot load" << libraryPath << m_library.errorString();
        return;
    }
    auto factory = reinterpret_cast<GetDkCefFunction>(m_library.resolve("getDkCef"));
    if (factory)
        m_cef = factory();
}

DkCefLoader::~DkCefLoader()
{
    if (m_started)
        std::fputs("you have call uninit()!\n", stdout);
    m_cef = nullptr;
    // Not unloaded: the library's own process-wide objects are destroyed at exit after
    // this one, and their code must still be mapped then.
}

int DkCefLoader::init()
{
    if (m_started || !m_cef)
        return 0;
    const int result = m_cef->init();
    m_started = true;
    return result;
}

void DkCefLoader::uninit()
{
    if (!m_started)
        return;
    m_cef->shutdown();
    m_started = false;
}
