#include "dkcefloader.h"

#include "dkcrashhandler.h"
#include "dkfolders.h"
#include "icef.h"

#include <QDebug>
#include <QFileInfo>
#include <cstdio>

namespace {

using GetDkCefFunction = DkCef::ICef* (*)();
using LogWriterFunction = void (*)();

} // namespace

DkCefLoader& DkCefLoader::instance() {
    static DkCefLoader loader(DkAllCommon::libraryBesideExecutable(QStringLiteral("DkCef")));
    return loader;
}

DkCefLoader::DkCefLoader(const QString& libraryPath)
    : m_library(libraryPath) {
    if (!m_library.load()) {
        qDebug() << "DkCefLoader: cannot load" << libraryPath << m_library.errorString();
        return;
    }
    auto factory = reinterpret_cast<GetDkCefFunction>(m_library.resolve("getDkCef"));
    if (factory)
        m_cef = factory();
    m_startError = reinterpret_cast<const char* (*)()>(m_library.resolve("DkCefStartError"));
    // The library writes its log lines from a thread of its own; on a fatal signal the
    // crash handler has it write what is still queued.
    if (auto writer = reinterpret_cast<LogWriterFunction>(m_library.resolve("DkCefWriteLogAfterCrash")))
        DkCrashHandler::setLogWriterAfterCrash(writer);
}

DkCefLoader::~DkCefLoader() {
    if (m_started)
        std::fputs("you have call uninit()!\n", stdout);
    m_cef = nullptr;
    // Not unloaded: the library's own process-wide objects are destroyed at exit after
    // this one, and their code must still be mapped then.
}

int DkCefLoader::init() {
    if (m_started || !m_cef)
        return 0;
    const int result = m_cef->init();
    m_started = true;
    return result;
}

QString DkCefLoader::startError() const {
    if (!m_started || !m_startError)
        return QString();
    return QString::fromUtf8(m_startError());
}

void DkCefLoader::uninit() {
    if (!m_started)
        return;
    m_cef->shutdown();
    m_started = false;
}
