#pragma once

#include "cef_app.h"
#include "zebtesthttpserver.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <vector>

namespace zebbench {

/** How long any single wait of a benchmark may take before the run is given up. */
constexpr int kTimeoutMs = 60000;

/**
 * Script for bench pages: zebBench(call, count, done) runs `count` calls one after another
 * and hands done() each latency in ms, measured with performance.now().
 */
inline constexpr char kPageLoop[] = R"JS(
function zebBench(call, count, done) {
  var times = [], i = 0;
  function next() {
    if (i++ >= count) { done(times); return; }
    var t0 = performance.now();
    call('payload-' + i, function() { times.push(performance.now() - t0); next(); });
  }
  next();
}
)JS";

/** Runs the event loop in slices of `sliceMs` until `condition` holds; false after kTimeoutMs. */
bool waitFor(const std::function<bool()>& condition, int sliceMs = 5);

/** The value at fraction `p` (0..1) of the sorted values, the nearest rank; 0 when empty. */
double percentile(std::vector<double> values, double p);

/** The latencies a bench page reports as a JSON array of numbers. */
std::vector<double> parseTimes(const QString& json);

/**
 * A page answered with the headers that make it cross-origin isolated, which gives it a
 * fine-grained performance.now() (otherwise 0.1 ms steps).
 */
ZebTestHttpServer::Response isolatedPage(const QByteArray& body = QByteArray());

/**
 * Points the loader at the runtime beside the program and starts it with `app`. False in a
 * helper process (which has run to its end) and when the runtime did not start (said on
 * stderr under `benchName`).
 */
bool startRuntime(int argc, char** argv, CefRefPtr<CefApp> app, const char* benchName);

/** One line "<label>p50 <x> ms  p99 <y> ms" with `decimals` places; the label carries its padding. */
void printPercentiles(const char* label, const std::vector<double>& values, int decimals);

/** The median of `ours` over the median of `base`; 0 when the baseline's median is 0. */
double medianRatio(const std::vector<double>& ours, const std::vector<double>& base);

/** The last line of every benchmark: "ratio <x>". */
void printRatio(double ratio);

} // namespace zebbench
