#include "zebbench.h"

#include "cef_runtime_loader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <cstdio>

namespace zebbench {

bool waitFor(const std::function<bool()>& condition, int sliceMs) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > kTimeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, sliceMs);
    }
    return true;
}

double percentile(std::vector<double> values, double p) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t index =
        std::min(values.size() - 1, static_cast<std::size_t>(p * (values.size() - 1) + 0.5));
    return values[index];
}

std::vector<double> parseTimes(const QString& json) {
    std::vector<double> times;
    for (const QJsonValue& v : QJsonDocument::fromJson(json.toUtf8()).array())
        times.push_back(v.toDouble());
    return times;
}

ZebTestHttpServer::Response isolatedPage(const QByteArray& body) {
    ZebTestHttpServer::Response page;
    page.headers = {{"Cross-Origin-Opener-Policy", "same-origin"},
                    {"Cross-Origin-Embedder-Policy", "require-corp"}};
    page.body = body;
    return page;
}

bool startRuntime(int argc, char** argv, CefRefPtr<CefApp> app, const char* benchName) {
    cefwrapper::setRuntimePath(
        (QCoreApplication::applicationDirPath() + QStringLiteral("/3rdparty/cef/libcef.so")).toStdString());
    CefMainArgs args(argc, argv);
    if (CefExecuteProcess(args, app, nullptr) >= 0)
        return false;
    CefSettings settings;
    settings.log_severity = LOGSEVERITY_DISABLE;
    if (!CefInitialize(args, settings, app, nullptr)) {
        std::fprintf(stderr, "%s: the browser runtime did not start\n", benchName);
        return false;
    }
    return true;
}

void printPercentiles(const char* label, const std::vector<double>& values, int decimals) {
    std::printf("%sp50 %.*f ms  p99 %.*f ms\n", label, decimals, percentile(values, 0.5), decimals,
                percentile(values, 0.99));
}

double medianRatio(const std::vector<double>& ours, const std::vector<double>& base) {
    return percentile(base, 0.5) > 0 ? percentile(ours, 0.5) / percentile(base, 0.5) : 0.0;
}

void printRatio(double ratio) {
    std::printf("ratio %.3f\n", ratio);
}

} // namespace zebbench
